// The practice PC's DOS: the INT 20h and INT 21h services, dispatched here,
// and the small ones done here (the console's input and output, the vectors,
// the date and time, the version, files by name); the rest are done by the
// files of their jobs: loader.cpp (loading and running a program, EXEC,
// ending), memory_chain.cpp (the memory blocks), prefix.cpp (the program
// prefix), handles.cpp (the handle table and the handle services),
// folders.cpp, fcb.cpp, redirect.cpp and clock.cpp.
#include "dos/dos.h"

#include <algorithm>
#include <ctime>

#include "dos/dos_internal.h"

using namespace dos_internal;

namespace {

constexpr std::uint8_t Lo(std::uint16_t w) { return static_cast<std::uint8_t>(w & 0xFF); }
// Where the command interpreter keeps the handlers of INT 22h, 23h and 24h
// that a program's prefix records.
constexpr std::uint16_t kExitHandler = 0x0195;
constexpr std::uint16_t kBreakHandler = 0x01A1;
constexpr std::uint16_t kErrorHandler = 0x01B3;

}  // namespace

Dos::Dos(Pc& pc, Drive& drive) : pc_(pc), drive_(drive) {
    Memory& m = pc_.memory;
    files_.resize(3);
    files_[0].kind = OpenFile::Aux;
    files_[kConsoleFile].kind = OpenFile::Console;
    files_[2].kind = OpenFile::Printer;
    for (OpenFile& f : files_) f.references = 1 << 30;  // the system's own: never closed

    // The command interpreter's block and prefix, and all the rest free.
    WriteBlock(m, kArenaStart, Block{'M', kShellPrefix, W(0x113D - kShellPrefix)});
    WriteBlock(m, 0x113D, Block{'Z', 0, W(kMemoryTop - 0x113E)});
    m.Write8(kShellPrefix, 0, 0xCD);
    m.Write8(kShellPrefix, 1, 0x20);
    m.Write16(kShellPrefix, 2, kMemoryTop);
    m.Write16(kShellPrefix, 0x16, kShellPrefix);
    const std::uint8_t handles[] = {1, 1, 1, 0, 2};
    for (std::uint16_t i = 0; i < kHandles; ++i) m.Write8(kShellPrefix, W(kHandleTable + i), i < 5 ? handles[i] : kNoFile);
    // Its handlers: the end of a program, Ctrl-Break (which ends the
    // program), a critical error (which fails the call).
    m.Write8(kShellPrefix, kExitHandler, 0xCD), m.Write8(kShellPrefix, kExitHandler + 1, 0x20);
    m.Write8(kShellPrefix, kBreakHandler, 0xCD), m.Write8(kShellPrefix, kBreakHandler + 1, 0x20);
    m.Write8(kShellPrefix, kErrorHandler, 0xB0), m.Write8(kShellPrefix, kErrorHandler + 1, 0x03);
    m.Write8(kShellPrefix, kErrorHandler + 2, 0xCF);
    const std::pair<std::uint8_t, std::uint16_t> vectors[] = {
        {0x22, kExitHandler}, {0x23, kBreakHandler}, {0x24, kErrorHandler}};
    for (auto [n, offset] : vectors) {
        m.Write16(0, W(n * 4), offset);
        m.Write16(0, W(n * 4 + 2), kShellPrefix);
    }

    pc_.SetServices(this);
    pc_.SetPrinter([this](std::uint8_t byte) { drive_.Append("PRINTER.TXT", std::span<const std::uint8_t>(&byte, 1)); });
}

Dos::~Dos() {
    AbortAll();
    if (pc_.services() == this) pc_.SetServices(nullptr);
    pc_.SetPrinter(nullptr);
}

// --- Guest strings ---------------------------------------------------------

std::string Dos::AsciiZ(std::uint16_t segment, std::uint16_t offset, std::size_t max) const {
    std::string s;
    for (std::size_t i = 0; i < max; ++i) {
        std::uint8_t c = pc_.memory.Read8(segment, W(offset + i));
        if (c == 0) break;
        s += static_cast<char>(c);
    }
    return s;
}

// The canonical name of a file of the drive, or of a device (`device` set),
// from an ASCIIZ name in guest memory.
std::optional<std::string> Dos::FileName(std::uint16_t segment, std::uint16_t offset, bool* device) const {
    std::string text = AsciiZ(segment, offset);
    if (device) *device = false;
    if (auto name = Drive::Device(text)) {
        if (device) *device = true;
        return name;
    }
    return FullPath(text);
}

// --- Console ---------------------------------------------------------------

// Standard output on the system's own CON (entry 1 of the open files,
// never closed), as it is unless redirected.
bool Dos::OutputIsConsole() const { return pc_.memory.Read8(CurrentPrefix(), W(kHandleTable + 1)) == kConsoleFile; }

// INT 21h's calls that write one character: 02, and 06 but for its DL FF.
static bool WritesACharacter(const Registers& r) { return r.ah() == 0x02 || (r.ah() == 0x06 && r.dl() != 0xFF); }

void Dos::Output(std::uint8_t c) {
    if (OutputIsConsole()) {
        Screen(c);
        return;
    }
    // Standard output on a file, the printer or NUL (redirected): the byte
    // goes there as it is.
    if (OpenFile* out = FileOf(1); out && out->kind != OpenFile::Console) {
        PutByte(*out, c);
        return;
    }
    Screen(c);
}

// A TAB goes on with spaces to the next column that is a multiple of 8;
// from the last stop of a row the last space fills the row's last column
// and the cursor wraps to the next row. Both widths, 40 and 80, are
// multiples of 8: eight spaces at most.
void Dos::Screen(std::uint8_t c) {
    if (c == '\t') {
        do {
            pc_.ConsoleOut(' ');
        } while ((pc_.cursorColumn() - 1) % 8 != 0);
        return;
    }
    pc_.ConsoleOut(c);
}

std::optional<std::uint8_t> Dos::NextInputByte(bool wait) {
    if (pendingScan_) {
        std::uint8_t scan = *pendingScan_;
        pendingScan_.reset();
        return scan;
    }
    auto key = pc_.ReadKey(wait);
    if (!key) return std::nullopt;
    if (Lo(*key) == 0) pendingScan_ = B(*key >> 8);
    return Lo(*key);
}

// As DOS does: the caller's registers as they were at its call, then INT 23h
// with the return to that INT 21h instruction, so that a handler that
// returns has the call made again; the system's own handler ends the
// program.
void Dos::BreakInCall() {
    pc_.TakeBreak();
    pendingScan_.reset();
    for (char c : std::string_view("^C\r\n")) Output(static_cast<std::uint8_t>(c));
    Registers& r = pc_.cpu.regs;
    // The system's handler ends the program as a break: 4Dh tells so.
    if (pc_.memory.Read16(0, 0x23 * 4) == kBreakHandler && pc_.memory.Read16(0, 0x23 * 4 + 2) == kShellPrefix)
        lastEndType_ = 1;
    pc_.cpu.ReturnFromInterrupt();
    if (pc_.memory.Read8(r.cs, W(r.ip - 2)) == 0xCD && pc_.memory.Read8(r.cs, W(r.ip - 1)) == 0x21) r.ip = W(r.ip - 2);
    pc_.cpu.Interrupt(0x23);
}

// --- Services --------------------------------------------------------------

bool Dos::Service(std::uint8_t number, Pc&) {
    switch (number) {
        case 0x00:  // a divide error no program handles
            for (char c : kDivideMessage) Screen(static_cast<std::uint8_t>(c));
            Terminate(0xFF);
            return true;
        case 0x20:
        case 0x27:
            Terminate(0);
            return true;
        case 0x21: Int21(); return true;
        case 0x29: Screen(pc_.cpu.regs.al()); return false;
        default: return false;
    }
}

// A character out to standard output on the console (02, and 06 but for
// its DL FF), when the console would only write it; a TAB, which goes on to
// the next stop, is left to Int21 with any other call.
bool Dos::ServeAtOnce(std::uint8_t number, Pc&) {
    Registers& r = pc_.cpu.regs;
    if (number != 0x21 || !WritesACharacter(r) || r.dl() == '\t') return false;
    if (!OutputIsConsole() || !pc_.ConsoleOutAtOnce(r.dl())) return false;
    r.set_al(r.dl());
    pc_.cpu.ReturnFromInterrupt();
    return true;
}

void Dos::Int21() {
    Registers& r = pc_.cpu.regs;
    // A character out (02, and 06 but for its DL FF): the call programs
    // make most, a character at a time, straight to its work. AL is left
    // as the last character written: a TAB through 02 ends with a space.
    if (WritesACharacter(r)) {
        Output(r.dl());
        r.set_al(r.ah() == 0x02 && r.dl() == '\t' ? ' ' : r.dl());
        pc_.cpu.ReturnFromInterrupt();
        return;
    }
    Memory& m = pc_.memory;
    Process* process = processes_.empty() ? nullptr : &processes_.back();
    auto breakOff = [&] {  // a break while a service waited: the guest stops
        pc_.cpu.Stop();
        r.set_al(3);
    };
    // 01 and 08 look for Ctrl-C (and take INT 23h) and Ctrl-P (the
    // printer's echo); 07 gives every key as it comes.
    auto input = [&](bool echo, bool checked) {
        for (;;) {
            auto c = NextInputByte(true);
            if (!c && checked) return BreakInCall();
            if (!c) {
                breakOff();
                break;
            }
            if (checked && *c == 0x10 && !pendingScan_) {
                pc_.SetPrinterEcho(!pc_.printerEcho());
                continue;
            }
            r.set_al(*c);
            if (echo) Output(*c);
            break;
        }
        pc_.cpu.ReturnFromInterrupt();
    };
    std::uint8_t function = r.ah();
    if (function == 0x0C) {  // the keyboard emptied, then one of the input functions
        pc_.FlushKeys();
        pendingScan_.reset();
        function = r.al();
        if (function != 0x01 && function != 0x06 && function != 0x07 && function != 0x08 && function != 0x0A) {
            pc_.cpu.ReturnFromInterrupt();
            return;
        }
    }
    if (StandardInputService(function)) {  // input redirected from a file
        pc_.cpu.ReturnFromInterrupt();
        return;
    }
    switch (function) {
        case 0x00: Terminate(0); return;
        case 0x01: return input(true, true);
        case 0x05: pc_.PrintByte(r.dl()); break;
        case 0x06:
            if (r.dl() == 0xFF) {
                auto c = pendingScan_ || pc_.KeyReady() ? NextInputByte(false) : std::nullopt;
                r.set_al(c ? *c : 0);
                pc_.SetCallerFlag(flag::ZF, !c);
            } else {
                Output(r.dl());
                r.set_al(r.dl());
            }
            break;
        case 0x07: input(false, false); return;
        case 0x08: return input(false, true);
        case 0x09: {
            for (std::uint32_t i = 0; i < 0x10000; ++i) {
                std::uint8_t c = m.Read8(r.ds, W(r.dx + i));
                if (c == '$' || (i % kBreakLook == kBreakLook - 1 && pc_.BreakPending())) break;
                Output(c);
            }
            r.set_al('$');
            break;
        }
        case 0x0A: {
            std::uint8_t max = m.Read8(r.ds, r.dx);
            if (max == 0) break;
            // The buffer's own text, when it holds a line read before (its
            // length at 1, a carriage return after it), is the template.
            std::string templateLine;
            std::uint8_t recalled = m.Read8(r.ds, W(r.dx + 1));
            if (recalled < max && m.Read8(r.ds, W(r.dx + 2 + recalled)) == 0x0D)
                for (std::uint8_t i = 0; i < recalled; ++i) templateLine += static_cast<char>(m.Read8(r.ds, W(r.dx + 2 + i)));
            auto line = pc_.ReadLine(max - 1u, false, &templateLine);
            if (!line) {
                m.Write8(r.ds, W(r.dx + 1), 0);
                return BreakInCall();
            }
            m.Write8(r.ds, W(r.dx + 1), B(line->size()));
            for (std::size_t i = 0; i < line->size(); ++i) m.Write8(r.ds, W(r.dx + 2 + i), static_cast<std::uint8_t>((*line)[i]));
            m.Write8(r.ds, W(r.dx + 2 + line->size()), 0x0D);
            break;
        }
        case 0x0B: r.set_al(pendingScan_ || pc_.KeyReady() ? 0xFF : 0x00); break;
        case 0x0D: break;
        case 0x0E: r.set_al(5); break;  // the drive letters A: to E:, as DOS 3 gives at least
        case 0x19: r.set_al(0); break;
        case 0x1A:
            if (process) {
                process->dtaSegment = r.ds;
                process->dtaOffset = r.dx;
            }
            break;
        case 0x25:
            m.Write16(0, W(r.al() * 4), r.dx);
            m.Write16(0, W(r.al() * 4 + 2), r.ds);
            break;
        case 0x2A: {
            std::tm t = ClockNow().local;
            r.cx = W(t.tm_year + 1900);
            r.set_dh(B(t.tm_mon + 1));
            r.set_dl(B(t.tm_mday));
            r.set_al(B(t.tm_wday));
            break;
        }
        case 0x2B:
        case 0x2D: r.set_al(SetClock(function) ? 0x00 : 0xFF); break;
        case 0x2C: {
            Clock now = ClockNow();
            std::tm t = now.local;
            r.set_ch(B(t.tm_hour));
            r.set_cl(B(t.tm_min));
            r.set_dh(B(std::min(t.tm_sec, 59)));
            r.set_dl(B(now.hundredths));
            break;
        }
        case 0x2F:
            r.es = process ? process->dtaSegment : kShellPrefix;
            r.bx = process ? process->dtaOffset : 0x80;
            break;
        case 0x30:
            r.ax = 0x1E03;  // 3.30
            r.bx = 0;
            r.cx = 0;
            break;
        case 0x33:  // the break flag, as set (a break reaches a program whatever it says)
            if (r.al() == 0) r.set_dl(breakFlag_);
            if (r.al() == 1) breakFlag_ = r.dl() & 1;
            break;
        case 0x35:
            r.bx = m.Read16(0, W(r.al() * 4));
            r.es = m.Read16(0, W(r.al() * 4 + 2));
            break;
        case 0x36:
            if (r.dl() > 1) {
                r.ax = 0xFFFF;
            } else {  // clusters of 1 KB: what a 360 KB disk has
                r.ax = 2;
                r.bx = FreeClusters();
                r.cx = 512;
                r.dx = kDiskClusters;
            }
            break;
        case 0x39:
        case 0x3A:
        case 0x3B: FolderService(function); break;
        case 0x3C: OpenFileService(true); break;
        case 0x3D: OpenFileService(false); break;
        case 0x3E: HandleService(function); break;
        case 0x3F: ReadService(); break;
        case 0x40: WriteService(); break;
        case 0x41: {
            auto name = FileName(r.ds, r.dx);
            if (!name || !RemovePath(*name)) {
                pc_.Fail(name && drive_.LastFailure() == Drive::Failure::ReadOnly ? dos_error::kAccessDenied
                                                                                   : dos_error::kFileNotFound);
            } else {
                pc_.Succeed();
            }
            break;
        }
        case 0x42: SeekService(); break;
        case 0x43: {
            bool device = false;
            auto name = FileName(r.ds, r.dx, &device);
            if (!name || (!device && !ExistsPath(*name))) {
                pc_.Fail(dos_error::kFileNotFound);
            } else if (r.al() == 0) {
                r.cx = device ? 0 : 0x20;
                pc_.Succeed();
            } else if (r.al() == 1) {
                pc_.Succeed();
            } else {
                pc_.Fail(dos_error::kInvalidFunction);
            }
            break;
        }
        case 0x44:
        case 0x45:
        case 0x46: HandleService(function); break;
        case 0x47:
            if (r.dl() > 1) {
                pc_.Fail(dos_error::kInvalidDrive);
            } else {
                std::string folder = CurrentFolder();
                for (std::size_t i = 0; i < folder.size(); ++i) m.Write8(r.ds, W(r.si + i), static_cast<std::uint8_t>(folder[i]));
                m.Write8(r.ds, W(r.si + folder.size()), 0);
                r.ax = 0x0100;
                pc_.Succeed();
            }
            break;
        case 0x48:
        case 0x49:
        case 0x4A: MemoryService(function); break;
        case 0x4B:
            if (ExecService()) return;  // the child runs now
            break;
        case 0x4C: Terminate(r.al()); return;
        case 0x4D:
            r.ax = W(lastEndType_ << 8 | lastExit_);
            lastEndType_ = 0;  // given once: a second call gives 0000
            lastExit_ = 0;
            pc_.Succeed();
            break;
        case 0x4E: FindService(true); break;
        case 0x4F: FindService(false); break;
        case 0x51:
        case 0x62: r.bx = CurrentPrefix(); break;
        case 0x56: {
            auto from = FileName(r.ds, r.dx), to = FileName(r.es, r.di);
            if (!from || !to || !ExistsPath(*from)) {
                pc_.Fail(dos_error::kFileNotFound);
            } else if (!RenamePath(*from, *to)) {
                pc_.Fail(dos_error::kAccessDenied);
            } else {
                pc_.Succeed();
            }
            break;
        }
        case 0x57: HandleService(function); break;
        case 0x31:  // no program stays resident here; its parent hears how it ended
            Terminate(r.al());
            lastEndType_ = 3;
            return;
        default:
            if (!FcbService(function)) pc_.Fail(dos_error::kInvalidFunction);
            break;
    }
    pc_.cpu.ReturnFromInterrupt();
}
