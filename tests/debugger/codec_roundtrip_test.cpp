// A(U(bytes)) over the whole opcode table: instructions are made from every
// entry, with every ModRM byte and a spread of displacements and immediates;
// U must give the CPU's length, and A must give the bytes back, or, for the
// documented second encodings, bytes no longer that U shows the same way.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "debugger/codec_forms.h"
#include "machine/opcodes.h"
#include "tests/debugger/codec_support.h"

namespace {

using codec_test::DisassembleBytes;
using codec_test::ToHex;

constexpr std::uint16_t kAt = 0x0100;
using codec_test::AllInstances;
using codec_test::Instance;
using codec_test::Normalized;
using codec_test::Unwritable;

// Whether A may give other bytes of the same length for these: the 8086 has
// two encodings of one instruction and A takes the other.
bool SameLengthTwin(const std::vector<std::uint8_t>& b, const codec::Form& form) {
    std::uint8_t op = b[0];
    if (form.alias) return true;  // 60-6F, 82, C0, C1, C8, C9, F1 and the group aliases
    bool twoDirections = (op < 0x40 && (op & 7) < 4) || (op >= 0x88 && op <= 0x8B);
    if (twoDirections && (b[1] >> 6) == 3) return true;  // register to register: either direction bit
    bool accumulatorWord = op < 0x40 && (op & 7) == 5;
    if (accumulatorWord) {  // 05 iw ties with 83 /r ib when the word fits a signed byte
        auto w = static_cast<std::int16_t>(b[1] | (b[2] << 8));
        return w >= -128 && w <= 127;
    }
    if ((op == 0x8C || op == 0x8E) && ((b[1] >> 3) & 4)) return true;  // segment field bit 5 ignored
    return false;
}

TEST(CodecRoundTrip, EveryFormOfTheTable) {
    std::set<const codec::Form*> exact;
    std::map<std::string, int> failures;
    auto fail = [&](const std::string& what, const Instance& in, const std::string& text, const std::string& more) {
        if (failures[what]++ < 5) ADD_FAILURE() << what << ": " << ToHex(in.bytes) << " \"" << text << "\" " << more;
    };
    for (const Instance& in : AllInstances()) {
        Disassembly d = DisassembleBytes(in.bytes, kAt);
        bool joinedRep = in.bytes.size() == 2 && (in.bytes[0] == 0xF2 || in.bytes[0] == 0xF3);
        if (d.length != static_cast<int>(in.bytes.size())) {
            fail("length", in, d.text, std::to_string(d.length));
            continue;
        }
        if (in.form->role == codec::Role::Instruction || joinedRep) {
            DecodedInstruction cpu = DecodeInstruction(codec_test::SharedMemory(), 0x1149, kAt);
            if (cpu.length != d.length) fail("length against the CPU", in, d.text, std::to_string(cpu.length));
        }
        Assembly a = Assemble(d.text, 0x1149, kAt);
        if (a.errorColumn >= 0) {
            if (!Unwritable(in.bytes)) fail("does not assemble", in, d.text, std::to_string(a.errorColumn));
            continue;
        }
        if (a.bytes == in.bytes) {
            exact.insert(in.form);
            continue;
        }
        Disassembly again = DisassembleBytes(a.bytes, kAt);
        if (Normalized(again.text) != Normalized(d.text)) fail("means something else", in, d.text, ToHex(a.bytes) + " " + again.text);
        if (a.bytes.size() > in.bytes.size()) fail("longer", in, d.text, ToHex(a.bytes));
        if (a.bytes.size() == in.bytes.size() && !SameLengthTwin(in.bytes, *in.form))
            fail("other bytes of the same length", in, d.text, ToHex(a.bytes));
    }
    for (const codec::Form& f : codec::AllForms()) {
        if (f.alias || f.assembleOnly) continue;
        EXPECT_TRUE(exact.count(&f)) << "no instance of " << f.mnemonic << " (opcode " << int(f.opcode) << ", reg "
                                     << int(f.extension) << ") came back as it was";
    }
}

}  // namespace
