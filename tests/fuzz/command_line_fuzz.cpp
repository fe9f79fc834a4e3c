// Any line typed at the dash: the reader never crashes, an error points
// inside the line (or just past its end), and what it reads stays within
// what the commands accept: a range never reaches past offset FFFF, G has
// ten breakpoints at most, and a line it rejects gives no command.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "debugger/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view line(reinterpret_cast<const char*>(data), size);
    const debugger::SegmentValues segments{0x115E, 0x1149, 0x2000, 0x3000};
    auto parsed = debugger::ParseCommandLine(line, segments);
    if (!parsed.ok()) {
        if (parsed.errorColumn > static_cast<int>(size) || parsed.command.letter != 0) std::abort();
        return 0;
    }
    const auto& c = parsed.command;
    if (c.range && (c.range->length == 0 || c.range->start.offset + c.range->length > 0x10000u)) std::abort();
    if (c.breakpoints.size() > debugger::kMaxBreakpoints) std::abort();
    if (c.count && *c.count == 0) std::abort();
    if ((c.letter == 'F' || c.letter == 'S') && c.list.empty()) std::abort();
    if (c.letter == 'R' && !c.name.empty() && !debugger::IsRegisterName(c.name)) std::abort();
    int column = 0;
    (void)debugger::ParseValue(line, 0xFF, column);
    if (column > static_cast<int>(size)) std::abort();
    return 0;
}
