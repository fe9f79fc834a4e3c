// Any line, at any offset: A never fails; an error column lies within the
// line; and an instruction it makes (not DB or DW) reads back through U as
// lines that A takes again, into bytes no longer than before that U shows
// the same way (A may pick a shorter jump or displacement than the first
// line asked for: "JMP NEAR" within reach of a short jump, say).
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tests/debugger/codec_support.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

bool IsData(std::string_view line) {
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string_view::npos || i + 2 > line.size()) return false;
    char a = static_cast<char>(std::toupper(static_cast<unsigned char>(line[i])));
    char b = static_cast<char>(std::toupper(static_cast<unsigned char>(line[i + 1])));
    return a == 'D' && (b == 'B' || b == 'W');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    auto offset = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
    std::string_view line(reinterpret_cast<const char*>(data + 2), size - 2);
    Assembly a = Assemble(line, 0x1149, offset);
    if (a.errorColumn >= 0) {
        Check(a.bytes.empty());
        Check(static_cast<std::size_t>(a.errorColumn) <= line.size());
        return 0;
    }
    Check(!a.bytes.empty());
    if (IsData(line)) return 0;
    Memory& memory = codec_test::SharedMemory();
    for (std::size_t i = 0; i < a.bytes.size(); ++i)
        memory.Write8(0x1149, static_cast<std::uint16_t>(offset + i), a.bytes[i]);
    // A NOP after them, so that a REP at the end stands alone as it was written.
    memory.Write8(0x1149, static_cast<std::uint16_t>(offset + a.bytes.size()), 0x90);
    std::size_t done = 0;
    while (done < a.bytes.size()) {
        auto at = static_cast<std::uint16_t>(offset + done);
        Disassembly d = Disassemble(memory, 0x1149, at);
        Assembly again = Assemble(d.text, 0x1149, at);
        Check(again.errorColumn < 0);
        Check(again.bytes.size() <= static_cast<std::size_t>(d.length));
        bool same = again.bytes.size() == static_cast<std::size_t>(d.length);
        for (std::size_t i = 0; same && i < again.bytes.size(); ++i) same = again.bytes[i] == a.bytes[done + i];
        if (!same) {
            // Other bytes: they must read back as the same line.
            static auto* scratchMemory = new Memory();
            Memory& scratch = *scratchMemory;
            for (std::size_t i = 0; i < again.bytes.size(); ++i)
                scratch.Write8(0x1149, static_cast<std::uint16_t>(at + i), again.bytes[i]);
            scratch.Write8(0x1149, static_cast<std::uint16_t>(at + again.bytes.size()), 0x90);
            Check(Disassemble(scratch, 0x1149, at).text == d.text);
        }
        done += static_cast<std::size_t>(d.length);
    }
    return 0;
}
