#include "debugger/program_file.h"

namespace debugger {
namespace {

std::uint32_t Word(std::span<const std::uint8_t> b, std::size_t at) {
    return at + 1 < b.size() ? static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8)) : 0;
}

}  // namespace

bool IsRelocatable(std::span<const std::uint8_t> file) {
    return file.size() >= 0x1C && file[0] == 'M' && file[1] == 'Z';
}

std::optional<std::vector<std::uint8_t>> RebuildRelocatable(std::span<const std::uint8_t> original,
                                                           const Memory& memory, std::uint16_t loadSegment) {
    if (!IsRelocatable(original)) return std::nullopt;
    std::uint32_t header = Word(original, 8) * 16;
    std::uint32_t pages = Word(original, 4), last = Word(original, 2);
    if (pages == 0) return std::nullopt;
    std::uint32_t end = pages * 512 - (last != 0 ? 512 - (last & 511) : 0);
    if (end > original.size()) end = static_cast<std::uint32_t>(original.size());
    if (header > end) return std::nullopt;
    std::vector<std::uint8_t> file(original.begin(), original.end());
    std::uint32_t base = Memory::Physical(loadSegment, 0);
    for (std::uint32_t i = header; i < end; ++i) file[i] = memory.ReadPhysical(base + (i - header));
    std::uint32_t count = Word(original, 6), table = Word(original, 0x18);
    for (std::uint32_t k = 0; k < count; ++k) {
        std::size_t entry = table + 4u * k;
        if (entry + 3 >= original.size()) break;
        std::uint32_t at = header + Word(original, entry + 2) * 16 + Word(original, entry);
        if (at + 1 >= end) continue;
        auto value = static_cast<std::uint16_t>((file[at] | (file[at + 1] << 8)) - loadSegment);
        file[at] = static_cast<std::uint8_t>(value);
        file[at + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    return file;
}

}  // namespace debugger
