#include "machine/pc.h"

#include <time.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <thread>

namespace {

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

// 1193182 Hz divided by 65536: the PC's timer interrupts a second.
constexpr double kTicksPerSecond = 1193182.0 / 65536.0;
constexpr std::uint32_t kTicksPerDay = 0x1800B0;

}  // namespace

bool IsPrintScreenKey(const Key& key) { return key.kind == Key::Special && key.code == Key::F12; }

namespace {

// The scan code of the key that types each character of ASCII from the
// space up, on the PC's keyboard; 0 for none.
constexpr std::uint8_t kCharScan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  //  !"#$%&'()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 0-9 :;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // @A-O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // P-Z [\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // `a-o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // p-z {|}~
};

std::uint8_t CharScan(std::uint8_t c) { return c >= 0x20 && c <= 0x7E ? kCharScan[c - 0x20] : 0; }

// The editing keys' scan codes, with what SHIFT makes of each (the keypad's
// digit, as with NumLock) and Ctrl's own scan code (0: none).
struct EditingKey {
    Key::Name name;
    std::uint8_t scan;
    char shifted;
    std::uint8_t ctrl;
};
constexpr EditingKey kEditingKeys[] = {
    {Key::Home, 0x47, '7', 0x77},   {Key::Up, 0x48, '8', 0},      {Key::PageUp, 0x49, '9', 0x84},
    {Key::Left, 0x4B, '4', 0x73},   {Key::Right, 0x4D, '6', 0x74}, {Key::End, 0x4F, '1', 0x75},
    {Key::Down, 0x50, '2', 0},      {Key::PageDown, 0x51, '3', 0x76}, {Key::Insert, 0x52, '0', 0},
    {Key::Delete, 0x53, '.', 0},
};

std::uint16_t SpecialWord(const Key& key) {
    bool shift = key.modifiers & Key::Shift, ctrl = key.modifiers & Key::Ctrl, alt = key.modifiers & Key::AltHeld;
    if (key.code >= Key::F1 && key.code <= Key::F10) {
        int n = key.code - Key::F1;
        int base = alt ? 0x68 : ctrl ? 0x5E : shift ? 0x54 : 0x3B;
        return static_cast<std::uint16_t>((base + n) << 8);
    }
    if (key.code == Key::BackTab) return 0x0F00;
    for (const EditingKey& e : kEditingKeys) {
        if (e.name != key.code) continue;
        if (alt) return 0;
        if (ctrl) return static_cast<std::uint16_t>(e.ctrl << 8);
        if (shift) return static_cast<std::uint16_t>(e.scan << 8 | static_cast<std::uint8_t>(e.shifted));
        return static_cast<std::uint16_t>(e.scan << 8);
    }
    return 0;  // F11, F12, Pause: no key of the PC's BIOS
}

}  // namespace

std::uint16_t KeyWord(const Key& key) {
    switch (key.kind) {
        case Key::Char: return static_cast<std::uint16_t>(CharScan(key.code) << 8 | key.code);
        case Key::Enter: return 0x1C0D;
        case Key::Backspace: return 0x0E08;
        case Key::Escape: return 0x011B;
        case Key::Control: {
            if (key.code == 'I') return 0x0F09;  // the TAB key
            if (key.code == '@') return 0x0300;
            auto c = static_cast<std::uint8_t>(key.code - '@');
            return static_cast<std::uint16_t>(CharScan(key.code) << 8 | c);
        }
        case Key::Special: return SpecialWord(key);
        case Key::Alt: {
            std::uint8_t c = key.code;
            if (c >= '1' && c <= '9') return static_cast<std::uint16_t>((0x78 + (c - '1')) << 8);
            if (c == '0') return 0x8100;
            if (c == '-') return 0x8200;
            if (c == '=') return 0x8300;
            if (c >= 'a' && c <= 'z') return static_cast<std::uint16_t>(CharScan(c) << 8);
            return 0;
        }
        case Key::Ignored: break;
    }
    return 0;
}

Key KeyFromWord(std::uint16_t word) {
    std::uint8_t c = static_cast<std::uint8_t>(word & 0xFF), scan = static_cast<std::uint8_t>(word >> 8);
    if (c == 0 || (c == 0xE0 && scan != 0)) {
        if (scan >= 0x3B && scan <= 0x44) return SpecialKey(static_cast<Key::Name>(Key::F1 + (scan - 0x3B)));
        for (const EditingKey& e : kEditingKeys)
            if (e.scan == scan) return SpecialKey(e.name);
        return Key{};
    }
    if (c == 0x0D) return Key{Key::Enter, 0};
    if (c == 0x08) return Key{Key::Backspace, 0};
    if (c == 0x1B) return Key{Key::Escape, 0};
    if (c >= 1 && c <= 26) return Key{Key::Control, static_cast<std::uint8_t>(c + '@')};
    if (c >= 28 && c <= 31) return Key{Key::Control, static_cast<std::uint8_t>(c + '@')};
    if (c >= 32) return Key{Key::Char, c};
    return Key{};
}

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

// --- Running ---------------------------------------------------------------

void Pc::EndGuest() {
    ended_ = true;
    cpu.Stop();
}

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

// The CPU never runs a service of the host itself: it stops at the trap
// (Trap), and the service runs here, after Run has returned. Whatever may
// wait for a key or look at the device is so never below the CPU's Run,
// which the browser's build relies on (web/flags.cmake).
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

// Looks at the device without waiting, at most every few milliseconds.
void Pc::PollDevice() {
    auto now = Clock::now();
    if (now - lastPoll_ < std::chrono::milliseconds(4)) return;
    lastPoll_ = now;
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

std::optional<std::uint16_t> Pc::WaitDeviceKey() {
    for (;;) {
        if (breakPending_) return std::nullopt;
        Input input = device.ReadKey(Device::kForever);
        if (ActionOf(input.kind, shown_) == EventAction::Key) {
            if (std::uint16_t word = Arrive(input.key)) return word;
            continue;
        }
        Take(input);
    }
}

// A key as the keyboard's own interrupt takes it: the shift states it
// tells of are noted, INS turns the insert state over, the key that stands
// for SHIFT + PrtSc prints the screen and Pause holds the machine until the
// next key, as Ctrl-NumLock does; the word for the BIOS's buffer, or 0.
std::uint16_t Pc::Arrive(const Key& key) {
    if (IsPrintScreenKey(key)) {
        PrintScreen();
        return 0;
    }
    if (key.kind == Key::Special && key.code == Key::Pause) {
        HoldUntilKey();
        return 0;
    }
    std::uint8_t held = 0;
    if (key.kind == Key::Special) {
        if (key.modifiers & Key::Shift) held |= 0x02;
        if (key.modifiers & Key::Ctrl) held |= 0x04;
        if (key.modifiers & Key::AltHeld) held |= 0x08;
    } else if (key.kind == Key::Control) {
        held = 0x04;
    } else if (key.kind == Key::Alt) {
        held = 0x08;
    }
    std::uint8_t flags = static_cast<std::uint8_t>((memory.Read8(kBiosData, kShiftFlags) & 0xF0) | held);
    if (key.kind == Key::Special && key.code == Key::Insert && key.modifiers == 0) flags ^= 0x80;
    memory.Write8(kBiosData, kShiftFlags, flags);
    return KeyWord(key);
}

// Everything stands still until a key comes, which is taken (a break still
// counts); the screen shows meanwhile.
void Pc::HoldUntilKey() {
    Show();
    for (;;) {
        Input input = device.ReadKey(Device::kForever);
        switch (ActionOf(input.kind, shown_)) {
            case EventAction::Key:
                if (input.key.kind == Key::Special && input.key.code == Key::Pause) continue;
                return;
            case EventAction::Break: breakPending_ = true; return;
            case EventAction::End: Leave();
            case EventAction::Nothing: continue;
            case EventAction::Show: Show(); continue;
        }
    }
}

// What DOS does as it writes to the console: a Ctrl-S typed holds the
// output until the next key, Ctrl-P turns the printer's echo on or off; both
// are taken, any other key stays for whoever reads it. Only one key is
// taken from the device here, so that keys typed ahead of a long output
// wait in the terminal and are not lost to a full buffer.
void Pc::CheckConsoleKeys() {
    if (memory.Read16(kBiosData, kKeyHead) == memory.Read16(kBiosData, kKeyTail)) {
        auto now = Clock::now();
        if (now - lastPoll_ < std::chrono::milliseconds(4)) return;
        lastPoll_ = now;
        Take(device.ReadKey(0));
    }
    std::uint16_t head = memory.Read16(kBiosData, kKeyHead);
    if (head == memory.Read16(kBiosData, kKeyTail) || head < kKeyBuffer || head >= kKeyBufferEnd) return;
    std::uint8_t c = Lo(memory.Read16(kBiosData, head));
    if (c == 0x13) {
        PopKey();
        if (!PopKey()) {
            Show();
            WaitDeviceKey();
        }
    } else if (c == 0x10) {
        PopKey();
        printerEcho_ = !printerEcho_;
    }
}

void Pc::ConsoleOut(std::uint8_t c) {
    CheckConsoleKeys();
    PutChar(c);
    if (printerEcho_) PrintByte(c);
}

// --- The screen ------------------------------------------------------------

std::uint8_t Pc::ActivePage() const { return memory.Read8(kBiosData, kActivePage) & 7; }

std::uint32_t Pc::PageBase(std::uint8_t page) const {
    return Memory::Physical(kVideo, 0) + static_cast<std::uint32_t>(page & 7) * (Columns() == 40 ? 0x800u : kPageBytes);
}

// 40 in the text modes 00 and 01, 80 in the others.
int Pc::Columns() const {
    std::uint8_t mode = memory.Read8(kBiosData, kVideoMode);
    return mode == 0 || mode == 1 ? 40 : 80;
}

std::uint16_t Pc::CursorWord(std::uint8_t page) const {
    return memory.Read16(kBiosData, static_cast<std::uint16_t>(kCursors + (page & 7) * 2));
}

void Pc::SetCursorWord(std::uint8_t page, std::uint8_t column, std::uint8_t row) {
    memory.Write16(kBiosData, static_cast<std::uint16_t>(kCursors + (page & 7) * 2), Word(row, column));
}

int Pc::cursorColumn() const { return std::min<int>(Lo(CursorWord(ActivePage())), Columns() - 1) + 1; }
int Pc::cursorRow() const { return std::min<int>(Hi(CursorWord(ActivePage())), 24) + 1; }

void Pc::SetCursor(int column, int row) {
    if (column < 1 || column > Columns() || row < 1 || row > 25) return;
    SetCursorWord(ActivePage(), static_cast<std::uint8_t>(column - 1), static_cast<std::uint8_t>(row - 1));
}

std::uint8_t Pc::CharAt(int column, int row) const {
    if (column > Columns()) return ' ';
    return memory.ReadPhysical(PageBase(ActivePage()) + static_cast<std::uint32_t>(((row - 1) * Columns() + column - 1) * 2));
}

std::uint8_t Pc::AttributeAt(int column, int row) const {
    if (column > Columns()) return Screen::kDefaultAttribute;
    return memory.ReadPhysical(PageBase(ActivePage()) + static_cast<std::uint32_t>(((row - 1) * Columns() + column - 1) * 2 + 1));
}

void Pc::ScrollWindow(std::uint8_t page, int lines, bool up, int top, int left, int bottom, int right,
                      std::uint8_t attribute) {
    const int columns = Columns();
    right = std::min(right, columns - 1);
    bottom = std::min(bottom, 24);
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    if (lines <= 0 || lines > height) lines = height;
    // Whole rows at a time: one copy when the window is as wide as the
    // screen (its rows lie end to end), one per row otherwise; then the
    // watched screen is marked written once.
    std::uint32_t base = PageBase(page);
    std::uint8_t* cells = memory.Raw() + base;
    const auto at = [&](int row) { return static_cast<std::size_t>((row * columns + left) * 2); };
    const std::size_t bytes = static_cast<std::size_t>(right - left + 1) * 2;
    const int kept = height - lines;
    if (kept > 0) {
        if (left == 0 && right == columns - 1) {
            int to = up ? top : top + lines, from = up ? top + lines : top;
            std::memmove(cells + at(to), cells + at(from), static_cast<std::size_t>(kept) * bytes);
        } else {
            for (int i = 0; i < kept; ++i) {
                int row = up ? top + i : bottom - i;
                std::memmove(cells + at(row), cells + at(up ? row + lines : row - lines), bytes);
            }
        }
    }
    for (int i = 0; i < lines; ++i) {
        std::uint8_t* cell = cells + at(up ? bottom - i : top + i);
        for (std::size_t c = 0; c < bytes; c += 2) {
            cell[c] = ' ';
            cell[c + 1] = attribute;
        }
    }
    memory.MarkWritten(base + static_cast<std::uint32_t>(at(top)),
                       static_cast<std::uint32_t>(at(bottom) + bytes - at(top)));
    if (up && page == ActivePage() && top == 0 && left == 0 && bottom == 24 && right == columns - 1 && lines < 25 &&
        attribute == Screen::kDefaultAttribute)
        scrolls_ += lines;
}

void Pc::TeletypeOn(std::uint8_t page, std::uint8_t code, bool asGlyph) {
    const int width = Columns();
    std::uint16_t cursor = CursorWord(page);
    int column = std::min<int>(Lo(cursor), width - 1), row = std::min<int>(Hi(cursor), 24);
    switch (asGlyph ? -1 : int{code}) {
        case 7: ++bells_; return;
        case 8:
            if (column > 0) --column;
            break;
        case 10: ++row; break;
        case 13: column = 0; break;
        default: {
            std::uint32_t at = PageBase(page) + static_cast<std::uint32_t>((row * width + column) * 2);
            memory.WritePhysical(at, code);
            if (++column == width) {
                column = 0;
                ++row;
            }
        }
    }
    if (row > 24) {
        std::uint8_t attribute = memory.ReadPhysical(PageBase(page) + static_cast<std::uint32_t>((24 * width + column) * 2 + 1));
        ScrollWindow(page, 1, true, 0, 0, 24, width - 1, attribute);
        row = 24;
    }
    SetCursorWord(page, static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row));
}

void Pc::PutChar(std::uint8_t code) { TeletypeOn(ActivePage(), code); }

void Pc::VideoEcho::PutGlyph(std::uint8_t code) { pc_.TeletypeOn(pc_.ActivePage(), code, true); }

void Pc::VideoEcho::Act(Control control) {
    switch (control) {
        case Control::Backspace: pc_.PutChar(8); break;
        case Control::CarriageReturn: pc_.PutChar(13); break;
        case Control::LineFeed: pc_.PutChar(10); break;
        default: break;
    }
}

void Pc::Print(std::string_view text) {
    CheckConsoleKeys();
    for (char c : text) {
        PutChar(static_cast<std::uint8_t>(c));
        if (printerEcho_) PrintByte(static_cast<std::uint8_t>(c));
    }
}

void Pc::ClearScreen() {
    ScrollWindow(ActivePage(), 0, true, 0, 0, 24, 79, Screen::kDefaultAttribute);
    SetCursorWord(ActivePage(), 0, 0);
}

// The page shown into the console's screen, cell by cell where they differ,
// after the scrolls the teletype made, so that the terminal can scroll too.
void Pc::MirrorToScreen() {
    Screen& screen = console.screen();
    if (scrolls_ > 0) screen.ScrollUp(scrolls_);
    scrolls_ = 0;
    const std::uint8_t* page = memory.Raw() + PageBase(ActivePage());
    // In the 40-column modes each PC column takes two terminal columns: its
    // glyph, then a blank of the same attribute.
    const int width = Columns(), step = Screen::kColumns / width;
    for (int row = 1; row <= Screen::kRows; ++row) {
        for (int column = 1; column <= Screen::kColumns; ++column) {
            std::size_t at = static_cast<std::size_t>(((row - 1) * width + (column - 1) / step) * 2);
            std::uint8_t code = (column - 1) % step == 0 ? page[at] : ' ';
            if (screen.cell(column, row) != code || screen.attribute(column, row) != page[at + 1])
                screen.SetCell(column, row, code, page[at + 1]);
        }
    }
    screen.MoveCursor((cursorColumn() - 1) * step + 1, cursorRow());
    // The cursor is seen on the screen only: set past row 25 or column 80,
    // or switched off by its shape (bit 5 of the start line), it is not.
    std::uint16_t cursor = CursorWord(ActivePage());
    screen.SetCursorVisible(Hi(cursor) < 25 && Lo(cursor) < 80 &&
                            !(memory.Read16(kBiosData, kCursorShape) & 0x2000));
    if (bells_ > 0) screen.Ring();
    bells_ = 0;
}

void Pc::Show() {
    MirrorToScreen();
    shown_ = console.Flush();
    lastShow_ = Clock::now();
}

// --- The keyboard ----------------------------------------------------------

bool Pc::PushKey(std::uint16_t word) {
    std::uint16_t head = memory.Read16(kBiosData, kKeyHead), tail = memory.Read16(kBiosData, kKeyTail);
    if (head < kKeyBuffer || head >= kKeyBufferEnd || tail < kKeyBuffer || tail >= kKeyBufferEnd) {
        FlushKeys();  // nonsense written here: the key goes into an empty buffer, not elsewhere
        head = tail = kKeyBuffer;
    }
    std::uint16_t next = static_cast<std::uint16_t>(tail + 2 >= kKeyBufferEnd ? kKeyBuffer : tail + 2);
    if (next == head) return false;  // full: the key is lost, as on a PC
    memory.Write16(kBiosData, tail, word);
    memory.Write16(kBiosData, kKeyTail, next);
    return true;
}

std::optional<std::uint16_t> Pc::PopKey() {
    std::uint16_t head = memory.Read16(kBiosData, kKeyHead), tail = memory.Read16(kBiosData, kKeyTail);
    if (head < kKeyBuffer || head >= kKeyBufferEnd || tail < kKeyBuffer || tail >= kKeyBufferEnd) {
        // A program wrote nonsense here: the buffer starts again empty.
        memory.Write16(kBiosData, kKeyHead, kKeyBuffer);
        memory.Write16(kBiosData, kKeyTail, kKeyBuffer);
        return std::nullopt;
    }
    if (head == tail) return std::nullopt;
    std::uint16_t word = memory.Read16(kBiosData, head);
    memory.Write16(kBiosData, kKeyHead, static_cast<std::uint16_t>(head + 2 >= kKeyBufferEnd ? kKeyBuffer : head + 2));
    return word;
}

bool Pc::KeyReady() {
    std::uint16_t head = memory.Read16(kBiosData, kKeyHead), tail = memory.Read16(kBiosData, kKeyTail);
    if (head != tail) {
        if (head >= kKeyBuffer && head < kKeyBufferEnd && tail >= kKeyBuffer && tail < kKeyBufferEnd) return true;
        FlushKeys();  // a program wrote nonsense here: the buffer starts again empty
    }
    PollDevice();
    return memory.Read16(kBiosData, kKeyHead) != memory.Read16(kBiosData, kKeyTail);
}

void Pc::FlushKeys() {
    memory.Write16(kBiosData, kKeyHead, kKeyBuffer);
    memory.Write16(kBiosData, kKeyTail, kKeyBuffer);
}

std::optional<std::uint16_t> Pc::ReadKey(bool wait) {
    if (KeyReady()) return PopKey();
    if (!wait) return std::nullopt;
    Show();
    return WaitDeviceKey();
}

std::optional<Key> Pc::NextEditorKey() {
    for (;;) {
        auto word = PopKey();
        if (!word) word = WaitDeviceKey();
        if (!word) return std::nullopt;
        Key key = KeyFromWord(*word);
        if (key.kind != Key::Ignored) return key;
    }
}

std::optional<std::string> Pc::ReadLine(std::size_t max, bool lineFeed, std::string* templateLine) {
    // A caller's own template stands in for the shared one while it reads.
    std::string shared;
    if (templateLine) {
        shared = editor_.templateLine();
        editor_.SetTemplate(*templateLine);
    }
    struct Restore {
        LineEditor& editor;
        std::string* own;
        std::string& shared;
        ~Restore() {
            if (!own) return;
            *own = editor.templateLine();
            editor.SetTemplate(shared);
        }
    } restore{editor_, templateLine, shared};
    editor_.SetLineFeedOnEnter(lineFeed);
    editor_.SetLimit(max);
    editor_.Start();
    for (;;) {
        Show();
        auto key = NextEditorKey();
        if (!key) return std::nullopt;
        if (key->kind == Key::Control && key->code == 'P') {
            printerEcho_ = !printerEcho_;
            continue;
        }
        int refused = editor_.refused();
        bool done = editor_.Feed(*key);
        bells_ += editor_.refused() - refused;
        if (done) {
            if (printerEcho_) {
                for (char c : editor_.line()) PrintByte(static_cast<std::uint8_t>(c));
                PrintByte('\r');
                if (lineFeed) PrintByte('\n');
            }
            return editor_.line();
        }
    }
}

// --- Ports -----------------------------------------------------------------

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

// --- Interrupt services ----------------------------------------------------

void Pc::SetCallerFlag(std::uint16_t bit, bool on) {
    std::uint16_t at = static_cast<std::uint16_t>(cpu.regs.sp + 4);
    std::uint16_t flags = memory.Read16(cpu.regs.ss, at);
    flags = static_cast<std::uint16_t>(on ? flags | bit : flags & ~bit);
    memory.Write16(cpu.regs.ss, at, flags);
}

void Pc::Fail(std::uint16_t error) {
    cpu.regs.ax = error;
    SetCallerFlag(flag::CF, true);
}

void Pc::PrintByte(std::uint8_t byte) {
    if (printer_) printer_(byte);
}

void Pc::Trap(std::uint8_t number, Cpu&) {
    trapped_ = true;
    trapNumber_ = number;
    cpu.Stop();
}

void Pc::Serve(std::uint8_t number) {
    switch (number) {
        case 0x05: PrintScreen(); break;
        case 0x10: Video(); break;
        case 0x11: cpu.regs.ax = memory.Read16(kBiosData, kEquipment); break;
        case 0x12: cpu.regs.ax = memory.Read16(kBiosData, kMemorySize); break;
        case 0x16: Keyboard(); break;
        case 0x17: Printer(); break;
        case 0x1A: Clock(); break;
        default:
            if (services_ && services_->Service(number, *this)) {
                StopOnBreak();
                return;
            }
            break;
    }
    StopOnBreak();
    if (moved_) {
        moved_ = false;
        return;
    }
    cpu.ReturnFromInterrupt();
}

void Pc::SetTextMode(std::uint8_t mode, bool clear) {
    memory.Write8(kBiosData, kVideoMode, mode);
    memory.Write16(kBiosData, kColumns, static_cast<std::uint16_t>(Columns()));
    memory.Write16(kBiosData, kPageSize, Columns() == 40 ? 0x800 : kPageBytes);
    memory.Write16(kBiosData, kPageStart, 0);
    memory.Write8(kBiosData, kActivePage, 0);
    for (std::uint8_t p = 0; p < kPages; ++p) SetCursorWord(p, 0, 0);
    if (clear) {
        for (std::uint8_t p = 0; p < kPages; ++p) ScrollWindow(p, 0, true, 0, 0, 24, Columns() - 1, 0x07);
    }
}

void Pc::Video() {
    Registers& r = cpu.regs;
    switch (r.ah()) {
        case 0x00: {  // set the mode: text only, 40 or 80 columns
            std::uint8_t mode = r.al() & 0x7F;
            if (mode <= 3 || mode == 7) {
                SetTextMode(mode, !(r.al() & 0x80));
                return;
            }
            Print("\r\nText only on this PC: the program asked for graphics mode ");
            const char* hex = "0123456789ABCDEF";
            PutChar(static_cast<std::uint8_t>(hex[mode >> 4]));
            PutChar(static_cast<std::uint8_t>(hex[mode & 15]));
            Print(" and was stopped.\r\n");
            moved_ = true;
            if (services_) {
                services_->EndProgram(*this, 0xFF);
            } else {
                EndGuest();
            }
            return;
        }
        case 0x01: memory.Write16(kBiosData, kCursorShape, r.cx); return;
        // The place as given, as the BIOS keeps it: off the screen, the
        // cursor is hidden (and writing goes on at the last row).
        case 0x02: SetCursorWord(r.bh(), r.dl(), r.dh()); return;
        case 0x03:
            r.dx = CursorWord(r.bh());
            r.cx = memory.Read16(kBiosData, kCursorShape);
            return;
        case 0x05:
            if (r.al() < kPages) {
                memory.Write8(kBiosData, kActivePage, r.al());
                memory.Write16(kBiosData, kPageStart, static_cast<std::uint16_t>(r.al() * (Columns() == 40 ? 0x800 : kPageBytes)));
            }
            return;
        case 0x06:
        case 0x07:
            ScrollWindow(ActivePage(), r.al(), r.ah() == 0x06, r.ch(), r.cl(), r.dh(), r.dl(), r.bh());
            return;
        case 0x08: {
            std::uint16_t cursor = CursorWord(r.bh());
            std::uint32_t at = PageBase(r.bh()) + static_cast<std::uint32_t>((std::min<int>(Hi(cursor), 24) * Columns() + std::min<int>(Lo(cursor), Columns() - 1)) * 2);
            r.ax = Word(memory.ReadPhysical(at + 1), memory.ReadPhysical(at));
            return;
        }
        case 0x09:
        case 0x0A: {  // CX copies from the cursor on, to the end of the page at most
            std::uint16_t cursor = CursorWord(r.bh());
            int from = std::min<int>(Hi(cursor), 24) * Columns() + std::min<int>(Lo(cursor), Columns() - 1);
            int count = std::min<int>(r.cx, Columns() * 25 - from);
            std::uint32_t base = PageBase(r.bh());
            for (int i = 0; i < count; ++i) {
                std::uint32_t at = base + static_cast<std::uint32_t>((from + i) * 2);
                memory.WritePhysical(at, r.al());
                if (r.ah() == 0x09) memory.WritePhysical(at + 1, r.bl());
            }
            return;
        }
        case 0x0E: TeletypeOn(ActivePage(), r.al()); return;
        case 0x0F:
            r.set_al(memory.Read8(kBiosData, kVideoMode));
            r.set_ah(static_cast<std::uint8_t>(Columns()));
            r.set_bh(ActivePage());
            return;
        default: return;  // not in this BIOS: nothing changes
    }
}

void Pc::Keyboard() {
    Registers& r = cpu.regs;
    switch (r.ah()) {
        case 0x00:
        case 0x10: {
            auto key = ReadKey(true);
            if (!key) {
                r.ax = 0;
                cpu.Stop();
                return;
            }
            r.ax = *key;
            return;
        }
        case 0x01:
        case 0x11: {
            bool ready = KeyReady();
            if (ready) r.ax = memory.Read16(kBiosData, memory.Read16(kBiosData, kKeyHead));
            SetCallerFlag(flag::ZF, !ready);
            return;
        }
        case 0x02:
        case 0x12: r.set_al(memory.Read8(kBiosData, kShiftFlags)); return;
        default: return;
    }
}

void Pc::Clock() {
    Registers& r = cpu.regs;
    switch (r.ah()) {
        case 0x00:
            r.cx = memory.Read16(kBiosData, kTickCount + 2);
            r.dx = memory.Read16(kBiosData, kTickCount);
            r.set_al(memory.Read8(kBiosData, kMidnight));
            memory.Write8(kBiosData, kMidnight, 0);
            return;
        case 0x01:
            memory.Write16(kBiosData, kTickCount + 2, r.cx);
            memory.Write16(kBiosData, kTickCount, r.dx);
            return;
        case 0x02:
        case 0x04: {
            std::time_t now = std::time(nullptr);
            std::tm t{};
            localtime_r(&now, &t);
            auto bcd = [](int v) { return static_cast<std::uint8_t>((v / 10) << 4 | (v % 10)); };
            if (r.ah() == 0x02) {
                r.set_ch(bcd(t.tm_hour));
                r.set_cl(bcd(t.tm_min));
                r.set_dh(bcd(t.tm_sec));
                r.set_dl(0);
            } else {
                int year = t.tm_year + 1900;
                r.set_ch(bcd(year / 100));
                r.set_cl(bcd(year % 100));
                r.set_dh(bcd(t.tm_mon + 1));
                r.set_dl(bcd(t.tm_mday));
            }
            SetCallerFlag(flag::CF, false);
            return;
        }
        default: return;
    }
}

void Pc::Printer() {
    Registers& r = cpu.regs;
    if (r.ah() == 0x00) PrintByte(r.al());
    if (r.ah() <= 0x02) r.set_ah(0x90);  // selected, not busy
}

// SHIFT + PrtSc: the 25 rows of the page shown, all 80 columns of each and
// CR LF after each, to the printer; the status byte at 0050:0000 then says
// it is done.
void Pc::PrintScreen() {
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            std::uint8_t c = CharAt(column, row);
            PrintByte(c == 0 ? ' ' : c);
        }
        PrintByte('\r');
        PrintByte('\n');
    }
    memory.Write8(0x0050, 0x0000, 0x00);
}
