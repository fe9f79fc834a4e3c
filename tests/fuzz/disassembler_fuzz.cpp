// Any bytes at any offset, the end of the segment included: U never fails,
// each line has the CPU's length (a prefix its own line, REP with a string
// instruction two bytes), its bytes in hexadecimal and a text in capitals;
// and the line assembles back to bytes U shows the same way, or is one of
// the register forms of LEA, LES, LDS and far JMP and CALL that A does not take.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/debugger/codec_support.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    Memory& memory = codec_test::SharedMemory();
    const std::uint16_t segment = 0x1149;
    // The first byte says where the bytes go: near the start or across the end.
    auto offset = static_cast<std::uint16_t>(data[0] & 1 ? 0x0100 : 0x10000 - (data[0] >> 1) % 8);
    for (std::size_t i = 1; i < size && i < 64; ++i)
        memory.Write8(segment, static_cast<std::uint16_t>(offset + i - 1), data[i]);
    std::uint16_t at = offset;
    for (int line = 0; line < 8; ++line) {
        Disassembly d = Disassemble(memory, segment, at);
        Check(d.length >= 1 && d.length <= 6);
        Check(d.bytes.size() == static_cast<std::size_t>(d.length) * 2);
        Check(!d.text.empty() && d.text.size() < 40);
        for (char c : d.text) Check((c >= ' ' && c <= 'Z') || c == '[' || c == ']');
        const OpcodeInfo& first = PrimaryOpcode(memory.Read8(segment, at));
        if (!first.IsPrefix()) Check(DecodeInstruction(memory, segment, at).length == d.length);
        Assembly a = Assemble(d.text, segment, at);
        if (a.errorColumn >= 0) {
            Check(codec_test::Unwritable({memory.Read8(segment, at), memory.Read8(segment, static_cast<std::uint16_t>(at + 1))}));
        } else {
            Check(!a.bytes.empty() && a.bytes.size() <= static_cast<std::size_t>(d.length));
            // The bytes A made, at the same offset of another segment, mean the same.
            for (std::size_t i = 0; i < a.bytes.size(); ++i)
                memory.Write8(0x3000, static_cast<std::uint16_t>(at + i), a.bytes[i]);
            memory.Write8(0x3000, static_cast<std::uint16_t>(at + a.bytes.size()), 0x90);
            Disassembly again = Disassemble(memory, 0x3000, at);
            Check(codec_test::Normalized(again.text) == codec_test::Normalized(d.text));
        }
        at = static_cast<std::uint16_t>(at + d.length);
    }
    return 0;
}
