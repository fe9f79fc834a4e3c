// The PC around the 8086: power on, the guest run in slices with the
// console looked at between them, what the console's device hands over,
// and the break.
#include "machine/pc.h"

#include <time.h>

#include <algorithm>
#include <ctime>

#include "machine/pc_detail.h"

using namespace pc_detail;

namespace {

// The timer's routine in the ROM at F000:0000: the tick count up by one,
// INT 1C for programs that hook the tick, the interrupt acknowledged.
constexpr std::uint8_t kTimerRoutine[] = {
    0x1E,                          // push ds
    0x50,                          // push ax
    0xB8, 0x40, 0x00,              // mov ax,0040
    0x8E, 0xD8,                    // mov ds,ax
    0x83, 0x06, 0x6C, 0x00, 0x01,  // add word [006C],1
    0x83, 0x16, 0x6E, 0x00, 0x00,  // adc word [006E],0
    0xCD, 0x1C,                    // int 1C
    0xB0, 0x20,                    // mov al,20
    0xE6, 0x20,                    // out 20,al
    0x58,                          // pop ax
    0x1F,                          // pop ds
    0xCF,                          // iret
};

}  // namespace

Pc::Pc(Console& consoleIn, Device& deviceIn)
    : cpu(memory, *this), console(consoleIn), device(deviceIn), editor_(echo_, LineEditor::Keys::Dos) {
    Reset();
}

void Pc::Reset() {
    // Memory starts zeroed; a second power-on zeroes it again.
    memory.SetReadOnly(0, 0);
    if (poweredOn_) {
        std::uint8_t* raw = memory.Raw();
        std::fill(raw, raw + Memory::kSize, std::uint8_t{0});
    }
    poweredOn_ = true;
    // Vectors into the ROM's trap bytes, each an IRET should it ever run.
    for (int n = 0; n < 256; ++n) {
        memory.Write16(0, static_cast<std::uint16_t>(n * 4), static_cast<std::uint16_t>(kTrapOffset + n));
        memory.Write16(0, static_cast<std::uint16_t>(n * 4 + 2), kTrapSegment);
        memory.Write8(kRom, static_cast<std::uint16_t>(kTrapOffset + n), 0xCF);
    }
    for (std::size_t i = 0; i < sizeof kTimerRoutine; ++i)
        memory.Write8(kRom, static_cast<std::uint16_t>(i), kTimerRoutine[i]);
    memory.Write16(0, 0x08 * 4, 0x0000);
    const char date[] = "12/24/26";
    for (std::uint16_t i = 0; i < 8; ++i) memory.Write8(kRom, static_cast<std::uint16_t>(0xFFF5 + i), static_cast<std::uint8_t>(date[i]));
    memory.Write8(kRom, 0xFFFE, 0xFF);  // the model byte of a PC
    // The ROM is read-only: no program can break the timer's routine or
    // the traps, for itself or for the programs after it.
    memory.SetReadOnly(Memory::Physical(kRom, 0), 0x10000);

    memory.Write16(kBiosData, kEquipment, 0x0021);  // a colour screen of 80 columns, a drive
    memory.Write16(kBiosData, kMemorySize, 640);
    memory.Write16(kBiosData, kKeyHead, kKeyBuffer);
    memory.Write16(kBiosData, kKeyTail, kKeyBuffer);
    memory.Write8(kBiosData, kVideoMode, 3);
    memory.Write16(kBiosData, kColumns, 80);
    memory.Write16(kBiosData, kPageSize, kPageBytes);
    memory.Write16(kBiosData, kPageStart, 0);
    memory.Write16(kBiosData, kCursorShape, 0x0607);
    memory.Write8(kBiosData, kActivePage, 0);
    memory.Write16(kBiosData, kCrtPort, 0x03D4);
    memory.Write8(kBiosData, kRowsLess1, 24);

    for (std::uint16_t i = 0; i < kPages * kPageBytes; i += 2) {
        memory.Write8(kVideo, i, ' ');
        memory.Write8(kVideo, static_cast<std::uint16_t>(i + 1), 0x07);
    }
    memory.Watch(Memory::Physical(kVideo, 0), kPages * kPageBytes);

    // The tick count starts at the time of day, as the BIOS keeps it.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    auto sinceMidnight = static_cast<std::uint32_t>((local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * kTicksPerSecond);
    memory.Write16(kBiosData, kTickCount, static_cast<std::uint16_t>(sinceMidnight & 0xFFFF));
    memory.Write16(kBiosData, kTickCount + 2, static_cast<std::uint16_t>(sinceMidnight >> 16));

    cpu.Reset(0xF000, 0xFFF0);
    start_ = lastShow_ = Clock::now();
    ticks_ = 0;
    ended_ = false;
    bells_ = 0;
    scrolls_ = 0;
    speaker_ = 0;
}

void Pc::EndGuest() {
    ended_ = true;
    cpu.Stop();
}

// Whatever may wait for a key, look at the device or show the screen is
// never below the CPU's Run, which the browser's build relies on
// (web/flags.cmake): such a service runs here, after Run has stopped at its
// trap (Trap) and returned. Only the services that need none of these, at
// a moment when they need none, are done inside Run, at the trap.
std::uint64_t Pc::RunCpu(std::uint64_t budget, const Breakpoints* stops) {
    NoWaitZone zone;
    return cpu.Run(budget, stops);
}

void Pc::ServeTrap() {
    if (!trapped_) return;
    trapped_ = false;
    Serve(trapNumber_);
}

void Pc::StepGuest() {
    RunCpu(1, nullptr);
    ServeTrap();
}

GuestStop Pc::RunGuest(std::uint64_t budget, const Breakpoints* stops) {
    ended_ = false;
    while (budget > 0) {
        if (BreakPending()) return GuestStop::Break;
        Tick();
        std::uint64_t slice = std::min(budget, kSlice);
        StopReason why;
        // The slice goes on past the services the guest calls, each served
        // between two Runs. Where a service returns to one of the stops the
        // guest stops there, as the CPU would stop before the instruction
        // there had it served the interrupt itself; unless an interrupt
        // request is taken first (the CPU enters it before it looks).
        for (;;) {
            std::uint64_t ran = std::max<std::uint64_t>(RunCpu(slice, stops), 1);
            slice -= std::min(slice, ran);
            budget -= std::min(budget, ran);
            why = cpu.LastStop();
            if (!trapped_) break;
            ServeTrap();
            if (ended_ || breakPending_) break;
            bool interruptFirst = cpu.InterruptPending() && cpu.regs.Flag(flag::IF);
            if (stops && !interruptFirst && stops->Contains(Memory::Physical(cpu.regs.cs, cpu.regs.ip))) {
                why = StopReason::Breakpoint;
                break;
            }
            if (slice == 0) break;
        }
        if (ended_) {
            ended_ = false;
            return GuestStop::Ended;
        }
        switch (why) {
            case StopReason::Breakpoint: return GuestStop::Breakpoint;
            case StopReason::Halted: WaitForTick(); break;
            case StopReason::Stopped:
            case StopReason::Budget: break;
        }
        // A program that runs long shows what it draws as it goes.
        auto now = Clock::now();
        if (now - lastShow_ > std::chrono::milliseconds(50)) Show();
    }
    return GuestStop::Budget;
}

// What the console's device hands over: a key goes into the BIOS's buffer
// (and is lost when that is full, as on a PC), a break is kept until taken,
// news of the terminal brings the screen up again.
void Pc::Take(const Input& input) {
    switch (ActionOf(input.kind, shown_)) {
        case EventAction::Nothing: break;
        case EventAction::Key:
            if (std::uint16_t word = Arrive(input.key)) PushKey(word);
            break;
        case EventAction::Break: breakPending_ = true; break;
        case EventAction::End: Leave();
        case EventAction::Show: Show(); break;
    }
}

// At the notice of a terminal too small the learner sees no PC to break
// into: the break leaves, as in the course.
void Pc::Leave() {
    Show();
    throw ProgramEnd{255};
}

// Whether the device is due a look: every 4 ms at most, while a program
// prints or computes.
constexpr std::int64_t kLookEveryMs = 4;

bool Pc::LookDue() {
    ++clockLooks_;
    std::int64_t now = LookClockMs();
    if (now - lastPollMs_ < kLookEveryMs) return false;
    lastPollMs_ = now;
    return true;
}

bool Pc::LookWouldBeDue() const { return LookClockMs() - lastPollMs_ >= kLookEveryMs; }

// Looks at the device without waiting, at most every few milliseconds.
void Pc::PollDevice() {
    if (!LookDue()) return;
    for (int i = 0; i < 64 && !breakPending_; ++i) {
        Input input = device.ReadKey(0);
        if (input.kind == Input::None) return;
        Take(input);
    }
}

bool Pc::BreakPending() {
    if (!breakPending_) PollDevice();
    return breakPending_;
}

// A break that came while a service worked stops the guest after it, so
// that it reaches the program at once, whatever the program does between
// two looks of RunGuest.
void Pc::StopOnBreak() {
    if (BreakPending()) cpu.Stop();
}

bool Pc::TakeBreak() {
    if (!breakPending_) return false;
    breakPending_ = false;
    device.DiscardTypeahead();
    FlushKeys();
    return true;
}
