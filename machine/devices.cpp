// The devices behind the PC's ports: the timer (its counter, its tick and
// the wait for the next one), the speaker and the display's status.
#include "machine/pc.h"

#include <algorithm>

#include "machine/pc_detail.h"

using namespace pc_detail;

// One timer interrupt for each tick the host's clock has passed, but never a
// backlog of them: a PC that was kept waiting counts the ticks it missed and
// goes on at the timer's rate.
void Pc::Tick() {
    // A day's ticks: the count starts again at midnight, and INT 1Ah says so.
    std::uint32_t count = memory.Read16(kBiosData, kTickCount) |
                          static_cast<std::uint32_t>(memory.Read16(kBiosData, kTickCount + 2)) << 16;
    if (count >= kTicksPerDay) {
        memory.Write16(kBiosData, kTickCount, 0);
        memory.Write16(kBiosData, kTickCount + 2, 0);
        memory.Write8(kBiosData, kMidnight, 1);
        count = 0;
    }
    auto elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
    auto due = static_cast<std::uint64_t>(elapsed * kTicksPerSecond);
    if (due <= ticks_) return;
    if (due - ticks_ > 1) {
        // Ticks that passed while the PC waited on the host (a key, a line):
        // the count the BIOS keeps takes them all, so the time of day stays
        // true, but they never come as a burst of interrupts: INT 08h and
        // INT 1Ch keep their rate.
        std::uint32_t skipped = static_cast<std::uint32_t>(std::min<std::uint64_t>(due - ticks_ - 1, kTicksPerDay));
        count += skipped;
        memory.Write16(kBiosData, kTickCount, static_cast<std::uint16_t>(count & 0xFFFF));
        memory.Write16(kBiosData, kTickCount + 2, static_cast<std::uint16_t>(count >> 16));
        ticks_ = due - 1;
    }
    ++ticks_;
    cpu.RequestInterrupt(0x08);
}

// A halted 8086 waits for an interrupt: here, the next tick of the clock,
// a key or a break, without using the host's processor meanwhile.
void Pc::WaitForTick() {
    Show();
    auto next = start_ + std::chrono::duration_cast<Clock::duration>(
                             std::chrono::duration<double>(static_cast<double>(ticks_ + 1) / kTicksPerSecond));
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
    if (wait > 0) Take(device.ReadKey(static_cast<int>(std::min<long long>(wait, 60))));
}

std::uint8_t Pc::In(std::uint16_t port) {
    switch (port) {
        case 0x61: return speaker_;
        case 0x60: return 0;
        case 0x42: return timerLatch_;
        case 0x40: return TimerCountByte();
        case 0x3DA: {  // the display's status: retrace comes and goes
            static std::uint8_t toggle = 0;
            toggle ^= 0x09;
            return toggle;
        }
        default: return 0xFF;
    }
}

// Switching the speaker on (gate and data bits of port 61h) is heard as the
// terminal's bell; the tone's pitch (ports 42h, 43h) cannot be.
void Pc::Out(std::uint16_t port, std::uint8_t value) {
    switch (port) {
        case 0x61:
            if ((value & 3) == 3 && (speaker_ & 3) != 3) ++bells_;
            speaker_ = value;
            break;
        case 0x42: timerLatch_ = value; break;
        case 0x43:
            // Counter 0 latched (command 00h): its count as it stands now is
            // read next, low byte first.
            if ((value & 0xF0) == 0x00) {
                timer0Latched_ = true;
                timer0Latch_ = TimerCount();
                timer0High_ = false;
            }
            break;
        default: break;
    }
}

// The timer's counter 0 counts down from 65536 at 1193182 a second, the
// tick (INT 08h) each time it passes 0: its count now, from the host's clock.
std::uint16_t Pc::TimerCount() const {
    auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start_).count();
    auto counted = static_cast<std::uint64_t>(static_cast<double>(elapsed) * 1193182.0 / 1e9);
    return static_cast<std::uint16_t>(0x10000 - (counted & 0xFFFF));
}

// Port 40h: the count, low byte then high byte; the latched one while a
// latch command holds it.
std::uint8_t Pc::TimerCountByte() {
    std::uint16_t count = timer0Latched_ ? timer0Latch_ : TimerCount();
    if (!timer0High_) {
        if (!timer0Latched_) timer0Latch_ = count, timer0Latched_ = true;  // the high byte of the same count
        timer0High_ = true;
        return static_cast<std::uint8_t>(count & 0xFF);
    }
    timer0High_ = false;
    timer0Latched_ = false;
    return static_cast<std::uint8_t>(count >> 8);
}
