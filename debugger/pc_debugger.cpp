// The debugger on the practice PC: its host is the PC's CPU, memory, screen
// and keyboard, its DOS (to load and end programs) and its drive.
#include "debugger/debugger.h"
#include "dos/dos.h"
#include "dos/prompt.h"

namespace {

class PcDebugHost : public debugger::DebugHost {
public:
    explicit PcDebugHost(Dos& dos) : pc_(dos.pc()), dos_(dos) {}

    Registers& registers() override { return pc_.cpu.regs; }
    Memory& memory() override { return pc_.memory; }

    void Write(std::string_view text) override { pc_.Print(text); }
    std::optional<std::string> ReadLine() override {
        auto line = pc_.ReadLine(kLineLength, true, &template_);
        if (!line) pc_.TakeBreak();
        return line;
    }
    std::optional<Key> ReadKey() override {
        pc_.Show();
        auto word = pc_.ReadKey(true);
        if (!word) {
            pc_.TakeBreak();
            return std::nullopt;
        }
        return KeyFromWord(*word);
    }
    bool TakeBreak() override { return pc_.BreakPending() && pc_.TakeBreak(); }
    int CursorColumn() override { return pc_.cursorColumn() - 1; }

    debugger::RunEnd Run(std::uint64_t budget, const Breakpoints* stops) override {
        switch (pc_.RunGuest(budget, stops)) {
            case GuestStop::Ended: return debugger::RunEnd::Ended;
            case GuestStop::Break:
                pc_.TakeBreak();
                return debugger::RunEnd::Break;
            case GuestStop::Breakpoint: return debugger::RunEnd::Breakpoint;
            case GuestStop::Budget: break;
        }
        return debugger::RunEnd::Budget;
    }
    debugger::RunEnd Step() override {
        pc_.cpu.ClearInterruptRequests();
        pc_.ClearEnded();
        pc_.StepGuest();
        if (pc_.guestEnded()) {
            pc_.ClearEnded();
            return debugger::RunEnd::Ended;
        }
        // A break while the step waited in a service (a key for INT 21h 01).
        if (TakeBreak()) return debugger::RunEnd::Break;
        return debugger::RunEnd::Budget;
    }
    std::uint8_t In(std::uint16_t port) override { return pc_.In(port); }
    void Out(std::uint16_t port, std::uint8_t value) override { pc_.Out(port, value); }

    Drive& drive() override { return dos_.CurrentDrive(); }

    // A program loaded as DOS loads it, its registers as a debugger starts
    // it: CS:IP and SS:SP from the file, DS and ES at the prefix, the other
    // registers clear (BX:CX, its size, the caller sets).
    std::optional<debugger::LoadedProgram> LoadProgram(std::string_view name, std::string_view tail,
                                                       std::uint16_t) override {
        dos_.AbortAll();  // the program loaded before goes, as it would have
        ::LoadedProgram p = dos_.LoadProgram(name, tail);
        loadError_ = p.error;
        if (!p.ok) return std::nullopt;
        debugger::LoadedProgram loaded;
        Registers& r = loaded.registers;
        r.cs = p.cs;
        r.ip = p.ip;
        r.ss = p.ss;
        r.sp = p.sp;
        r.ds = r.es = p.prefix;
        r.SetFlags(flag::IF);
        loaded.size = p.size;
        return loaded;
    }

    // The debugger's own prefix: INT 20h at 0000, the top of memory at
    // 0002, the tail at 0080, nothing else.
    void MakePrefix(std::uint16_t segment, std::string_view tail) override {
        dos_.AbortAll();
        dos_.BuildPrefix(segment, Dos::kMemoryTop + 1, tail, std::nullopt);
    }

    void SetCommandTail(std::uint16_t segment, std::string_view tail) override { dos_.SetCommandTail(segment, tail); }
    std::string LoadFailure() const override {
        return loadError_ == dos_error::kBadFormat ? "Error in EXE file" : "";
    }

    // What is left of a program loaded when the debugger ends goes too.
    void Finish() { dos_.AbortAll(); }

private:
    // The longest command line the dash takes.
    static constexpr std::size_t kLineLength = 80;
    Pc& pc_;
    Dos& dos_;
    std::uint16_t loadError_ = 0;
    std::string template_;  // the dash's own: the command typed before
};

}  // namespace

void RunDebugger(Dos& dos, std::string_view commandTail) {
    Pc& pc = dos.pc();
    PcDebugHost host(dos);
    debugger::Debugger debugger(host);
    // The messages as the drive's DEBUG.COM holds them now: a patch written
    // by the last session shows in this one.
    if (auto file = dos.drive().Read("DEBUG.COM")) debugger.SetMessages(debugger::Messages::From(*file));
    Registers saved = pc.cpu.regs;
    // What the session changes in the system's memory (F 0:0 L 400 0, say)
    // does not outlive it.
    dos.HoldSystem();
    debugger.Start(commandTail);
    debugger.Run();
    host.Finish();
    dos.ReleaseSystem();
    pc.cpu.regs = saved;
}
