// What the files of the PC share and no one else needs: the BIOS data
// area's offsets in segment 0040, the timer's rate, and the byte helpers.
#pragma once

#include <time.h>

#include <chrono>
#include <cstdint>

namespace pc_detail {

using Clock = std::chrono::steady_clock;

constexpr std::uint8_t Lo(std::uint16_t w) { return static_cast<std::uint8_t>(w & 0xFF); }
constexpr std::uint8_t Hi(std::uint16_t w) { return static_cast<std::uint8_t>(w >> 8); }
constexpr std::uint16_t Word(std::uint8_t hi, std::uint8_t lo) { return static_cast<std::uint16_t>(hi << 8 | lo); }

// BIOS data area offsets (segment 0040).
constexpr std::uint16_t kEquipment = 0x10;
constexpr std::uint16_t kMemorySize = 0x13;
constexpr std::uint16_t kShiftFlags = 0x17;
constexpr std::uint16_t kKeyHead = 0x1A;
constexpr std::uint16_t kKeyTail = 0x1C;
constexpr std::uint16_t kKeyBuffer = 0x1E;
constexpr std::uint16_t kKeyBufferEnd = 0x3E;
constexpr std::uint16_t kVideoMode = 0x49;
constexpr std::uint16_t kColumns = 0x4A;
constexpr std::uint16_t kPageSize = 0x4C;
constexpr std::uint16_t kPageStart = 0x4E;
constexpr std::uint16_t kCursors = 0x50;
constexpr std::uint16_t kCursorShape = 0x60;
constexpr std::uint16_t kActivePage = 0x62;
constexpr std::uint16_t kCrtPort = 0x63;
constexpr std::uint16_t kTickCount = 0x6C;
constexpr std::uint16_t kMidnight = 0x70;
constexpr std::uint16_t kRowsLess1 = 0x84;

// 1193182 Hz divided by 65536: the PC's timer interrupts a second.
constexpr double kTicksPerSecond = 1193182.0 / 65536.0;
constexpr std::uint32_t kTicksPerDay = 0x1800B0;

// Milliseconds on a clock for the looks at the console that come every
// few milliseconds while a program prints or computes: where the system
// keeps a coarse clock (the kernel's tick, read without the hardware) it is
// that, at a fraction of the steady clock's cost, which a look per
// character printed would otherwise pay a million times for 1 MB.
inline std::int64_t LookClockMs() {
#if defined(__linux__) && defined(CLOCK_MONOTONIC_COARSE)
    timespec now;
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &now) == 0)
        return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
#endif
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

}  // namespace pc_detail
