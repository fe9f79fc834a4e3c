// The disassembler: the form of the opcode (and of the ModRM reg field for
// the group opcodes) from the CPU's table, then its operands written the way
// the course's listings write them.
#include "debugger/disassembler.h"

#include <array>

#include "debugger/codec_forms.h"

namespace {

using codec::Form;
using codec::Kind;

std::string Hex(std::uint32_t value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    return out;
}

// Reads the instruction's bytes one after another, wrapping in the segment.
class Fetch {
public:
    Fetch(const Memory& memory, std::uint16_t segment, std::uint16_t offset)
        : memory_(memory), segment_(segment), offset_(offset) {}

    std::uint8_t Byte() {
        std::uint8_t b = memory_.Read8(segment_, static_cast<std::uint16_t>(offset_ + count_));
        bytes_ += Hex(b, 2);
        ++count_;
        return b;
    }
    std::uint16_t Word() {
        std::uint16_t lo = Byte();
        return static_cast<std::uint16_t>(lo | (Byte() << 8));
    }
    std::uint8_t PeekByte(int ahead = 0) const {
        return memory_.Read8(segment_, static_cast<std::uint16_t>(offset_ + count_ + ahead));
    }
    int Count() const { return count_; }
    std::uint16_t Next() const { return static_cast<std::uint16_t>(offset_ + count_); }
    const std::string& Bytes() const { return bytes_; }

private:
    const Memory& memory_;
    std::uint16_t segment_, offset_;
    int count_ = 0;
    std::string bytes_;
};

// "[BX+SI+12]", "[BP-04]", "[0200]", "[BX+1234]".
std::string MemoryText(std::uint8_t modrm, Fetch& fetch) {
    static constexpr std::array<const char*, 8> kBases = {"BX+SI", "BX+DI", "BP+SI", "BP+DI", "SI", "DI", "BP", "BX"};
    int mod = modrm >> 6, rm = modrm & 7;
    if (mod == 0 && rm == 6) return "[" + Hex(fetch.Word(), 4) + "]";
    std::string text = std::string("[") + kBases[static_cast<std::size_t>(rm)];
    if (mod == 1) {
        auto d = static_cast<std::int8_t>(fetch.Byte());
        text += d < 0 ? "-" + Hex(static_cast<std::uint32_t>(-d), 2) : "+" + Hex(static_cast<std::uint32_t>(d), 2);
    } else if (mod == 2) {
        text += "+" + Hex(fetch.Word(), 4);
    }
    return text + "]";
}

// Whether the width of an Eb/Ew memory operand is said by the instruction
// itself (another operand that is a register, or an instruction of one width).
bool WidthShown(const Form& form) {
    for (std::size_t i = 0; i < form.operandCount; ++i) {
        Kind k = form.operands[i];
        if (k == Kind::Gb || k == Kind::Gw || k == Kind::Sw || k == Kind::AL || k == Kind::AX) return true;
    }
    return codec::OneWidth(form);
}

std::string OperandText(const Form& form, Kind kind, std::uint8_t opcode, std::uint8_t modrm, Fetch& fetch) {
    int mod = modrm >> 6, rm = modrm & 7, reg = (modrm >> 3) & 7;
    switch (kind) {
        case Kind::Eb: case Kind::Ew: case Kind::M: case Kind::Mp: case Kind::EwNear: case Kind::EwFar:
        case Kind::EscOperand: {
            if (mod == 3) {
                bool byte = kind == Kind::Eb;
                if (kind == Kind::EwFar) return std::string("FAR ") + codec::kReg16Names[static_cast<std::size_t>(rm)];
                return byte ? codec::kReg8Names[static_cast<std::size_t>(rm)]
                            : codec::kReg16Names[static_cast<std::size_t>(rm)];
            }
            std::string prefix;
            if (kind == Kind::EwFar) prefix = "FAR ";
            else if ((kind == Kind::Eb || kind == Kind::Ew) && !WidthShown(form))
                prefix = kind == Kind::Eb ? "BYTE PTR " : "WORD PTR ";
            return prefix + MemoryText(modrm, fetch);
        }
        case Kind::Gb: return codec::kReg8Names[static_cast<std::size_t>(reg)];
        case Kind::Gw: return codec::kReg16Names[static_cast<std::size_t>(reg)];
        case Kind::Sw: return codec::kSegNames[static_cast<std::size_t>(reg & 3)];
        case Kind::Ib: return Hex(fetch.Byte(), 2);
        case Kind::Iw: return Hex(fetch.Word(), 4);
        case Kind::IbS: {
            auto b = static_cast<std::int8_t>(fetch.Byte());
            return Hex(static_cast<std::uint16_t>(b), 4);
        }
        case Kind::Jb: {
            auto d = static_cast<std::int8_t>(fetch.Byte());
            return Hex(static_cast<std::uint16_t>(fetch.Next() + d), 4);
        }
        case Kind::Jw: {
            std::uint16_t d = fetch.Word();
            return Hex(static_cast<std::uint16_t>(fetch.Next() + d), 4);
        }
        case Kind::Ap: {
            std::uint16_t off = fetch.Word();
            std::uint16_t seg = fetch.Word();
            return Hex(seg, 4) + ":" + Hex(off, 4);
        }
        case Kind::AL: return "AL";
        case Kind::AX: return "AX";
        case Kind::CL: return "CL";
        case Kind::DX: return "DX";
        case Kind::One: return "1";
        case Kind::Three: return "3";
        case Kind::Ob: case Kind::Ow: return "[" + Hex(fetch.Word(), 4) + "]";
        case Kind::Zb: return codec::kReg8Names[opcode & 7u];
        case Kind::Zw: return codec::kReg16Names[opcode & 7u];
        case Kind::ES: return "ES";
        case Kind::CS: return "CS";
        case Kind::SS: return "SS";
        case Kind::DS: return "DS";
        case Kind::EscCode: return Hex(static_cast<std::uint32_t>(((opcode & 7) << 3) | reg), 2);
        case Kind::None: break;
    }
    return "";
}

std::string Padded(const std::string& mnemonic) {
    std::string text = mnemonic;
    if (text.size() < 8) text.resize(8, ' ');
    else text += ' ';
    return text;
}

}  // namespace

Disassembly Disassemble(const Memory& memory, std::uint16_t segment, std::uint16_t offset) {
    Fetch fetch(memory, segment, offset);
    std::uint8_t opcode = fetch.Byte();
    const Form& first = codec::FormFor(opcode, (fetch.PeekByte() >> 3) & 7);
    if (first.role == codec::Role::SegmentPrefix || first.role == codec::Role::LockPrefix) {
        return Disassembly{1, fetch.Bytes(), first.mnemonic};
    }
    if (first.role == codec::Role::RepPrefix) {
        // REP joined to the string instruction that follows; alone otherwise.
        std::uint8_t next = fetch.PeekByte();
        const Form& string = codec::FormFor(next, 0);
        if (!string.stringOp) return Disassembly{1, fetch.Bytes(), first.mnemonic};
        fetch.Byte();
        std::string name = first.mnemonic;
        // F3 is REP before the string instructions that do not compare.
        if (opcode == 0xF3 && string.mnemonic.rfind("CMPS", 0) != 0 && string.mnemonic.rfind("SCAS", 0) != 0)
            name = "REP";
        return Disassembly{2, fetch.Bytes(), Padded(name) + string.mnemonic};
    }
    if ((first.mnemonic == "AAM" || first.mnemonic == "AAD") && fetch.PeekByte() == 0x0A) {
        // AAM and AAD with their usual 0A are written plainly.
        fetch.Byte();
        return Disassembly{2, fetch.Bytes(), first.mnemonic};
    }
    std::uint8_t modrm = 0;
    if (first.hasModrm) modrm = fetch.Byte();
    std::string operands;
    for (std::size_t i = 0; i < first.operandCount; ++i) {
        if (i) operands += ',';
        operands += OperandText(first, first.operands[i], opcode, modrm, fetch);
    }
    std::string text = !operands.empty() ? Padded(first.mnemonic) + operands : first.mnemonic;
    return Disassembly{fetch.Count(), fetch.Bytes(), text};
}
