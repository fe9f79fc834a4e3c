// What the files of the practice PC's DOS share: DOS's words and bytes, the
// handle table of a program prefix, the header of a memory block, and the
// date and time as DOS packs them.
#pragma once

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <ctime>

#include "machine/pc.h"

namespace dos_internal {

// Narrowing on purpose: DOS's words and bytes wrap.
template <typename T>
constexpr std::uint16_t W(T v) { return static_cast<std::uint16_t>(v); }
template <typename T>
constexpr std::uint8_t B(T v) { return static_cast<std::uint8_t>(v); }

// A prefix's handle table: 20 handles at 18h, each the number of an open
// file of the system, FFh for none.
inline constexpr std::uint16_t kHandles = 20;
inline constexpr std::uint16_t kHandleTable = 0x18;
inline constexpr std::uint8_t kNoFile = 0xFF;
// The system's own open files, as the handle tables name them.
inline constexpr std::uint8_t kConsoleFile = 1;
// Characters a long console write sends between two looks for a break.
inline constexpr std::uint16_t kBreakLook = 256;

// A memory block's header (in the paragraph before the block): 'M', or 'Z'
// for the last of the chain; the owner's prefix, 0 when free; the size in
// paragraphs.
struct Block {
    std::uint8_t type;
    std::uint16_t owner;
    std::uint16_t size;
};

inline Block ReadBlock(const Memory& m, std::uint16_t header) {
    return Block{m.Read8(header, 0), m.Read16(header, 1), m.Read16(header, 3)};
}

inline void WriteBlock(Memory& m, std::uint16_t header, const Block& b) {
    m.Write8(header, 0, b.type);
    m.Write16(header, 1, b.owner);
    m.Write16(header, 3, b.size);
}

// A file's time and date as DOS packs them in a word each: the hour, minute
// and second / 2; the year from 1980, month and day.
inline std::uint16_t DosTime(const std::tm& t) { return W(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2); }
inline std::uint16_t DosDate(const std::tm& t) {
    int year = std::clamp(t.tm_year + 1900 - 1980, 0, 127);
    return W(year << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
}

inline std::tm LocalTime(std::time_t when) {
    std::tm t{};
    localtime_r(&when, &t);
    return t;
}

}  // namespace dos_internal
