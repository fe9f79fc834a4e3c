// Helpers shared by the disassembler and assembler tests: bytes in memory,
// hexadecimal strings, and whole listings.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "debugger/assembler.h"
#include "debugger/codec_forms.h"
#include "debugger/disassembler.h"
#include "machine/cpu.h"
#include "machine/opcodes.h"

namespace codec_test {

inline std::vector<std::uint8_t> FromHex(std::string_view hex) {
    std::vector<std::uint8_t> out;
    auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(digit(hex[i]) * 16 + digit(hex[i + 1])));
    return out;
}

inline std::string ToHex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// One memory for a whole test program: 1 MB is too much to make per case.
inline Memory& SharedMemory() {
    static auto* memory = new Memory();
    return *memory;
}

inline void Put(std::uint16_t segment, std::uint16_t offset, const std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
        SharedMemory().Write8(segment, static_cast<std::uint16_t>(offset + i), bytes[i]);
}

// U of the bytes at segment:offset, with what follows them in memory cleared.
inline Disassembly DisassembleBytes(const std::vector<std::uint8_t>& bytes, std::uint16_t offset = 0x0100,
                                    std::uint16_t segment = 0x1149) {
    std::vector<std::uint8_t> padded = bytes;
    padded.resize(bytes.size() + 8, 0x90);
    Put(segment, offset, padded);
    return Disassemble(SharedMemory(), segment, offset);
}

inline std::vector<std::uint8_t> Word(std::uint16_t w) {
    return {static_cast<std::uint8_t>(w & 0xFF), static_cast<std::uint8_t>(w >> 8)};
}

// The bytes after the opcode and ModRM that an operand takes, the n-th of a few.
inline std::vector<std::uint8_t> OperandBytes(Operand kind, unsigned n) {
    static const std::uint8_t bytes[] = {0x00, 0x7F, 0x80, 0xFF, 0x12, 0x03};
    static const std::uint16_t words[] = {0x0000, 0x1234, 0xFFFF, 0x007F, 0xFF80, 0x8000};
    switch (kind) {
        case Operand::Ib: case Operand::Is: case Operand::Jb: return {bytes[n % 6]};
        case Operand::Iw: case Operand::Jw: return Word(words[n % 6]);
        case Operand::Ob: case Operand::Ow: return Word(words[n % 6]);
        case Operand::Ap: {
            auto v = Word(words[n % 6]);
            auto s = Word(0x1234);
            v.insert(v.end(), s.begin(), s.end());
            return v;
        }
        default: return {};
    }
}

inline std::vector<std::uint8_t> Displacement(unsigned mod, unsigned rm, unsigned n) {
    static const std::uint8_t bytes[] = {0x00, 0x7F, 0x80, 0x12};
    static const std::uint16_t words[] = {0x1234, 0x0080, 0xFF7F, 0x0000, 0x0012};
    int size = ModRMDisplacementSize(mod, rm);
    if (size == 1) return {bytes[n % 4]};
    if (size == 2) return Word(words[n % 5]);
    return {};
}

struct Instance {
    std::vector<std::uint8_t> bytes;
    const codec::Form* form;
};

// Instructions made from every entry of the table: each opcode with every
// ModRM byte, and a few displacements and immediates each.
inline std::vector<Instance> AllInstances() {
    std::vector<Instance> out;
    for (unsigned op = 0; op < 256; ++op) {
        auto opcode = static_cast<std::uint8_t>(op);
        const OpcodeInfo& primary = PrimaryOpcode(opcode);
        if (primary.IsPrefix()) {
            out.push_back({{opcode}, &codec::FormFor(opcode, 0)});
            if (op == 0xF2 || op == 0xF3)
                for (std::uint8_t s = 0xA4; s <= 0xAF; ++s)
                    if (s != 0xA8 && s != 0xA9) out.push_back({{opcode, s}, &codec::FormFor(opcode, 0)});
            continue;
        }
        unsigned modrms = primary.HasModRM() ? 256 : 1;
        for (unsigned m = 0; m < modrms; ++m) {
            unsigned reg = (m >> 3) & 7, mod = m >> 6, rm = m & 7;
            const OpcodeInfo& info = LookupOpcode(opcode, reg);
            for (unsigned n = 0; n < 6; ++n) {
                std::vector<std::uint8_t> b = {opcode};
                if (primary.HasModRM()) {
                    b.push_back(static_cast<std::uint8_t>(m));
                    auto d = Displacement(mod, rm, n + m);
                    b.insert(b.end(), d.begin(), d.end());
                }
                for (Operand o : {info.operand1, info.operand2}) {
                    auto i = OperandBytes(o, n + m);
                    b.insert(b.end(), i.begin(), i.end());
                }
                out.push_back({b, &codec::FormFor(opcode, static_cast<std::uint8_t>(reg))});
            }
        }
    }
    return out;
}

// The encodings U writes in words that do not assemble: a register where
// the 8086 wants memory (LEA, LES, LDS, far JMP and CALL through ModRM).
inline bool Unwritable(const std::vector<std::uint8_t>& b) {
    if (b.size() < 2 || (b[1] >> 6) != 3) return false;
    unsigned reg = (b[1] >> 3) & 7;
    return b[0] == 0x8D || b[0] == 0xC4 || b[0] == 0xC5 ||
           ((b[0] == 0xFF || b[0] == 0xFE) && (reg == 3 || reg == 5));
}

// U's text as A writes it shortest: each displacement: "[BX+0012]" as
// "[BX+12]", "[SI+00]" as "[SI]" (but "[BP+00]", which has no shorter form, stays).
inline std::string Normalized(std::string text) {
    if (text == "XCHG    AX,AX") return "NOP";  // 90 is XCHG AX,AX
    if (text == "INT     03") return "INT     3";  // CC is INT 3 in one byte
    if (text.rfind("XCHG    ", 0) == 0) {
        // XCHG is the same either way round.
        std::string a = text.substr(8, text.find(',') - 8), b = text.substr(text.find(',') + 1);
        if (b < a) std::swap(a, b);
        text = "XCHG    " + a + "," + b;
    }
    for (std::size_t at = 0; (at = text.find(']', at)) != std::string::npos; ++at) {
        std::size_t sign = text.find_last_of("+-", at);
        std::size_t open = text.rfind('[', at);
        if (sign == std::string::npos || sign < open) continue;
        std::string digits = text.substr(sign + 1, at - sign - 1);
        if (digits.find_first_not_of("0123456789ABCDEF") != std::string::npos) continue;
        if (digits.size() == 4) {
            auto v = static_cast<std::int16_t>(std::stoi(digits, nullptr, 16));
            if (v < -128 || v > 127) continue;
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "%c%02X", v < 0 ? '-' : '+', static_cast<unsigned>(v < 0 ? -v : v));
            text.replace(sign, at - sign, buffer);
            at = sign + 3;
        }
        if (text.compare(sign, 4, "+00]") == 0 && text.substr(open, sign - open) != "[BP") {
            text.erase(sign, 3);
            at = sign;
        }
    }
    return text;
}

}  // namespace codec_test
