// The practice PC around the 8086: its memory map, the BIOS (video, keyboard,
// clock, printer, equipment), the timer tick from the host's clock, the
// speaker's ports, and the text screen at B800 shown on the console.
//
// Memory map:
//   0000:0000  the interrupt vectors; every one points into the ROM at
//              F000:0100+n, where the host serves it (machine/cpu.h), but for
//              the timer's 08, which runs a small routine of real code there
//   0040:0000  the BIOS data area: equipment, memory size, the keyboard
//              buffer, the video mode, the cursor of each page, the tick count
//   B800:0000  the text screen: eight pages of 80x25 cells, character then
//              attribute; the page shown is mirrored to the console's screen
//              whenever the console is brought up to date
//   F000:0000  the ROM: the timer routine, the trap bytes, the BIOS date
//
// What the BIOS does not serve (DOS's 20h and 21h, the divide error, ...) goes
// to the services installed above it (dos/).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/line_editor.h"
#include "machine/cpu.h"

class Pc;

// The operating system above the BIOS.
class PcServices {
public:
    virtual ~PcServices() = default;
    // The service behind interrupt `number`, when it is one of the system's:
    // it does the work and the return (or moves CS:IP itself) and answers
    // true; false leaves the interrupt to the BIOS's default (a plain IRET).
    virtual bool Service(std::uint8_t number, Pc& pc) = 0;
    // The running program is to end now (a graphics mode it asked for, say),
    // with this exit code.
    virtual void EndProgram(Pc& pc, std::uint8_t code) = 0;
    // The service behind interrupt `number` done at once, from inside the
    // CPU's Run, where it can be without a look at the device, a wait or a
    // show (a character written to the console while no look is due, say):
    // true when done, the return made; false leaves it to Service, after Run.
    virtual bool ServeAtOnce(std::uint8_t /*number*/, Pc& /*pc*/) { return false; }
};

// Why RunGuest returned.
enum class GuestStop : std::uint8_t {
    Ended,       // the last program ended (EndGuest)
    Break,       // Ctrl-Break
    Breakpoint,  // CS:IP reached one of the stops
    Budget,      // the instructions it was given have run
};

class Pc : public CpuHost {
public:
    static constexpr std::uint16_t kBiosData = 0x0040;
    static constexpr std::uint16_t kVideo = 0xB800;
    static constexpr std::uint16_t kRom = 0xF000;
    static constexpr std::uint16_t kPageBytes = 0x1000;
    static constexpr int kPages = 8;
    // Instructions between two looks at the console and the clock.
    static constexpr std::uint64_t kSlice = 100000;

    Pc(Console& console, Device& device);

    Memory memory;
    Cpu cpu;
    Console& console;
    Device& device;

    void SetServices(PcServices* services) { services_ = services; }
    PcServices* services() const { return services_; }
    // Where the printer's bytes go (INT 17h, and the DOS's printer device).
    void SetPrinter(std::function<void(std::uint8_t)> printer) { printer_ = std::move(printer); }

    // Power on: the vectors, the ROM, the BIOS data, a blank screen in text
    // mode 3 with the cursor at the top left, the clock started.
    void Reset();

    // Runs the guest until the last program ends, a break comes, CS:IP
    // reaches one of `stops`, or `budget` instructions have run. The timer
    // ticks and the screen is shown as it runs; a guest halted waits for the
    // next tick without using the host's processor.
    GuestStop RunGuest(std::uint64_t budget, const Breakpoints* stops = nullptr);
    // One instruction of the guest, as the debugger's T runs it: the service
    // of an interrupt it reaches runs whole.
    void StepGuest();
    // For the services: the last program has ended; RunGuest returns Ended.
    void EndGuest();
    bool guestEnded() const { return ended_; }
    // The PC was held still for this long (the course shown over it): its
    // clock does not count that time, so the next tick comes when it would
    // have come had nothing stopped it.
    void ClockHeld(std::chrono::steady_clock::duration held) { start_ += held; }
    void ClearEnded() { ended_ = false; }

    // Ctrl-Break: whether one has come and not been taken yet; TakeBreak
    // answers the same and takes it.
    bool BreakPending();
    bool TakeBreak();
    // From a service that works for long: the guest stops after the
    // current instruction when a break has come.
    void StopOnBreak();

    // --- The screen through the BIOS (video memory and the cursor) --------
    // One character as the BIOS's teletype writes it on the page shown: 7
    // rings, 8 goes back, 10 down, 13 to column 1, any other is a glyph in
    // the cell's own attribute; past the last row the page scrolls.
    void PutChar(std::uint8_t code);
    // Text as DOS writes it to the console: PutChar, after a look at the
    // keys typed (Ctrl-S holds the output until the next key, Ctrl-P turns
    // the printer's echo on or off), and to the printer too while it echoes.
    void Print(std::string_view text);
    void ConsoleOut(std::uint8_t code);
    // ConsoleOut where it would only write: no look at the device due, no
    // Ctrl-S or Ctrl-P first among the keys, no echo to the printer, no
    // break pending. False, and nothing done, otherwise. It never looks at
    // the device or waits, and so may run inside the CPU's Run.
    bool ConsoleOutAtOnce(std::uint8_t code);
    void CheckConsoleKeys();
    bool printerEcho() const { return printerEcho_; }
    void SetPrinterEcho(bool on) { printerEcho_ = on; }
    // The page shown blank in attribute 07, the cursor at the top left.
    void ClearScreen();
    // A text mode as INT 10h 00 sets it (0 and 1: 40x25, shown with each PC
    // column in two terminal columns; 2, 3 and 7: 80x25), every page blank
    // unless `clear` is false, the cursors at the top left.
    void SetTextMode(std::uint8_t mode, bool clear = true);
    int Columns() const;  // of the text mode: 40 or 80
    int cursorColumn() const;  // 1-based, on the page shown
    int cursorRow() const;
    void SetCursor(int column, int row);
    // The cell's character and attribute on the page shown (1-based).
    std::uint8_t CharAt(int column, int row) const;
    std::uint8_t AttributeAt(int column, int row) const;
    // The console brought up to date with the page shown.
    void Show();

    // --- The keyboard ----------------------------------------------------
    // The next key as INT 16h gives it (scan code high, character low),
    // waiting for one when `wait`; nullopt when there is none (not waiting)
    // or a break came.
    std::optional<std::uint16_t> ReadKey(bool wait);
    bool KeyReady();
    void FlushKeys();
    // One line typed with DOS's line editor at the cursor, the line before
    // as its template, at most `max` characters (a key more rings the
    // bell); Ctrl-P turns the printer's echo on or off. ENTER echoes a
    // carriage return, and a line feed too when `lineFeed`. nullopt on a
    // break. With `templateLine`, that is the template in place of the line
    // read before, and it becomes the new template (as F5 or ENTER leave it).
    std::optional<std::string> ReadLine(std::size_t max, bool lineFeed = true, std::string* templateLine = nullptr);

    // One byte to the printer.
    void PrintByte(std::uint8_t byte);
    // The page shown, as text, to the printer (SHIFT + PrtSc).
    void PrintScreen();

    // --- For the services: the caller's flags on the interrupt's stack ----
    void SetCallerFlag(std::uint16_t bit, bool on);
    // Carry clear; or carry set with AX holding the error.
    void Succeed() { SetCallerFlag(flag::CF, false); }
    void Fail(std::uint16_t error);

    // CpuHost
    std::uint8_t In(std::uint16_t port) override;
    void Out(std::uint16_t port, std::uint8_t value) override;
    // Serves the interrupt at once where that needs no look at the device,
    // no wait and no show (the teletype's write, the services' ServeAtOnce);
    // else notes the interrupt and stops the CPU: its service runs once Run
    // has returned (ServeTrap), never inside it.
    void Trap(std::uint8_t number, Cpu& cpu) override;

    // Bells rung since the console was last shown (the BIOS's 7, the
    // speaker switched on), rung on the terminal once each show at most.
    int bellsPending() const { return bells_; }

private:
    std::uint8_t ActivePage() const;
    std::uint32_t PageBase(std::uint8_t page) const;
    std::uint32_t PageBase(std::uint8_t page, int columns) const;  // in a mode of this many columns
    std::uint16_t CursorWord(std::uint8_t page) const;
    void SetCursorWord(std::uint8_t page, std::uint8_t column, std::uint8_t row);
    // The teletype's write (INT 10h 0Eh): BELL, BACKSPACE, LINE FEED and
    // CARRIAGE RETURN act, any other code is a glyph at the cursor; with
    // `asGlyph` every code is.
    void TeletypeOn(std::uint8_t page, std::uint8_t code, bool asGlyph = false);
    void ScrollWindow(std::uint8_t page, int lines, bool up, int top, int left, int bottom, int right,
                      std::uint8_t attribute);
    void MirrorToScreen();
    void Video();
    void Keyboard();
    void Clock();
    void Printer();
    void Tick();
    // The CPU's Run, during which nothing may look at the device or wait.
    std::uint64_t RunCpu(std::uint64_t budget, const Breakpoints* stops);
    // The service of the interrupt Run stopped at, if it stopped at one.
    void ServeTrap();
    void Serve(std::uint8_t number);
    // After a service: the guest stopped if a break has come; `looksBefore`
    // is clockLooks_ as the service began.
    void StopAfterService(std::uint32_t looksBefore);
    // A key from the BIOS's buffer or the console, as the line editor sees it.
    std::optional<Key> NextEditorKey();
    bool PushKey(std::uint16_t word);
    std::optional<std::uint16_t> PopKey();
    // The console's device: what it hands over, taken in; a look without
    // waiting; one key's word, waiting as long as it takes (nullopt on a
    // break).
    void Take(const Input& input);
    // A break at the notice of a terminal too small: the PC ends, 255.
    [[noreturn]] void Leave();
    bool LookDue();
    // Whether LookDue would answer true now; no look is taken.
    bool LookWouldBeDue() const;
    void PollDevice();
    std::optional<std::uint16_t> WaitDeviceKey();
    std::uint16_t Arrive(const Key& key);
    void HoldUntilKey();
    void WaitForTick();

    PcServices* services_ = nullptr;
    std::function<void(std::uint8_t)> printer_;
    // The line editor echoes in video memory, as the teletype writes: what
    // it shows is on the PC's screen like any other output.
    class VideoEcho final : public LineEditor::Echo {
    public:
        explicit VideoEcho(Pc& pc) : pc_(pc) {}
        void PutGlyph(std::uint8_t code) override;
        void Act(Control control) override;

    private:
        Pc& pc_;
    };
    VideoEcho echo_{*this};
    LineEditor editor_;
    bool ended_ = false;
    bool poweredOn_ = false;
    bool moved_ = false;  // a service moved CS:IP itself: no return from the trap
    bool trapped_ = false;  // Run stopped at the trap of interrupt trapNumber_, not served yet
    std::uint8_t trapNumber_ = 0;
    bool breakPending_ = false;
    bool printerEcho_ = false;  // Ctrl-P: what goes to the console goes to the printer too
    bool shown_ = true;  // whether the device could show the screen the last time
    int bells_ = 0;
    int scrolls_ = 0;  // of the whole page shown since the last mirror
    std::uint8_t speaker_ = 0;  // port 61h
    std::uint8_t timerLatch_ = 0;
    // The timer's counter 0 as port 40h reads it (its latch, which byte next).
    std::uint16_t TimerCount() const;
    std::uint8_t TimerCountByte();
    bool timer0Latched_ = false;
    bool timer0High_ = false;
    std::uint16_t timer0Latch_ = 0;
    std::chrono::steady_clock::time_point start_;
    std::uint64_t ticks_ = 0;  // timer interrupts requested since Reset
    std::chrono::steady_clock::time_point lastShow_;
    std::int64_t lastPollMs_ = 0;  // the last look at the device, on LookClockMs
    std::uint32_t clockLooks_ = 0;  // times LookDue has read the clock
};

// A key as the PC's BIOS gives it: scan code high, character low; a key
// without a character has 00 low and its scan code high (F1 3B00, UP 4800,
// Alt with A 1E00). 0 for a key the PC's keyboard has not (F11, Ctrl with
// UP): no program sees it.
std::uint16_t KeyWord(const Key& key);
// The key a word of the BIOS stands for, as the line editor and the
// debugger take it: the F keys and the editing keys by their scan codes
// (with SHIFT, Ctrl or Alt they are no editing keys), the characters by
// theirs. One mapping for every reader of the BIOS's keys.
Key KeyFromWord(std::uint16_t word);
// The key that stands for SHIFT + PrtSc, which a terminal cannot send: F12,
// the key beside PrtSc. It prints the screen (INT 05h) and never reaches a
// program.
bool IsPrintScreenKey(const Key& key);
