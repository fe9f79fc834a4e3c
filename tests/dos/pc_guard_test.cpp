// A PC its programs cannot break: what a program does to the system's own
// memory, to its handles or to the ROM does not outlive it; a write the
// drive cannot store is reported; device names are devices; messages name
// the cause; a break reaches a program whatever it does.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "tests/dos/pc_harness.h"

namespace {

namespace fs = std::filesystem;
using Code = std::vector<std::uint8_t>;

constexpr std::uint16_t kPrefix = 0x115E;  // where a program goes in an empty PC

void PutString(Memory& m, std::uint16_t segment, std::uint16_t offset, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        m.Write8(segment, static_cast<std::uint16_t>(offset + i), static_cast<std::uint8_t>(text[i]));
    m.Write8(segment, static_cast<std::uint16_t>(offset + text.size()), 0);
}

bool Carry(const Registers& r) { return r.Flag(flag::CF); }

// Runs code as the COM program T.COM up to its last byte (a breakpoint),
// with `setup` applied after the load.
void Snippet(PcHarness& h, Code code, const std::function<void(Memory&)>& setup = {}) {
    std::uint16_t end = static_cast<std::uint16_t>(0x100 + code.size());
    code.push_back(0x90);
    h.dos.AbortAll();
    h.Put("T.COM", code);
    LoadedProgram program = h.dos.LoadProgram("T.COM", "");
    ASSERT_TRUE(program.ok);
    h.dos.Start(program);
    if (setup) setup(h.pc.memory);
    Breakpoints stops;
    stops.Add(program.prefix, end);
    ASSERT_EQ(h.pc.RunGuest(2'000'000, &stops), GuestStop::Breakpoint) << h.Screen();
}

// Runs a program to its end, within a budget (a PC a program broke may
// never get there).
GuestStop RunToEnd(PcHarness& h, const std::string& name, const Code& code) {
    h.Put(name, code);
    LoadedProgram program = h.dos.LoadProgram(name, "");
    if (!program.ok) return GuestStop::Budget;
    h.dos.Start(program);
    return h.pc.RunGuest(5'000'000);
}

// MOV AH,40; MOV BX,0001; MOV CX,0002; MOV DX,010F; INT 21; INT 20; "ok"
const Code kSaysOk = {0xB4, 0x40, 0xBB, 0x01, 0x00, 0xB9, 0x02, 0x00, 0xBA, 0x0F, 0x01, 0xCD, 0x21, 0xCD, 0x20, 'o', 'k'};

// The low memory the system keeps for itself, as a program finds it.
std::vector<std::uint8_t> LowMemory(const Pc& pc, std::uint32_t from, std::uint32_t to) {
    return std::vector<std::uint8_t>(pc.memory.Raw() + from, pc.memory.Raw() + to);
}

// --- Handles ---------------------------------------------------------------

// Forcing a handle onto itself changes nothing: standard output still
// writes (and no entry past the system's files is touched).
TEST(PcGuardHandles, ForcingAHandleOntoItselfKeepsIt) {
    PcHarness h;
    h.pc.ClearScreen();
    // MOV AH,46; MOV BX,1; MOV CX,1; INT 21; PUSHF; POP SI; then "ok" on handle 1
    Code code = {0xB4, 0x46, 0xBB, 0x01, 0x00, 0xB9, 0x01, 0x00, 0xCD, 0x21, 0x9C, 0x5E,
                 0xB4, 0x40, 0xBB, 0x01, 0x00, 0xB9, 0x02, 0x00, 0xBA, 0x00, 0x02, 0xCD, 0x21};
    Snippet(h, code, [](Memory& m) { PutString(m, kPrefix, 0x200, "ok"); });
    const Registers& r = h.pc.cpu.regs;
    EXPECT_EQ(r.si & flag::CF, 0);
    EXPECT_FALSE(Carry(r));
    EXPECT_EQ(r.ax, 2);
    EXPECT_EQ(h.Row(1), "ok");
}

// --- What a program breaks does not outlive it -----------------------------

// The vectors zeroed and the ROM's timer routine written over: the vectors
// come back, the ROM never changed, and the next program waits for the
// clock and ends as it should.
TEST(PcGuardSystem, VectorsComeBackAndTheRomIsReadOnly) {
    PcHarness h;
    auto vectors = LowMemory(h.pc, 0, 0x400);
    auto rom = LowMemory(h.pc, 0xF0000, 0x100000);
    Code wreck = {
        0xFA,                          // CLI
        0x31, 0xC0, 0x8E, 0xC0,        // XOR AX,AX; MOV ES,AX
        0x31, 0xFF, 0xB9, 0x00, 0x02,  // XOR DI,DI; MOV CX,0200
        0xFC, 0xF3, 0xAB,              // CLD; REP STOSW (the vectors)
        0xB8, 0x00, 0xF0, 0x8E, 0xC0,  // MOV AX,F000; MOV ES,AX
        0x31, 0xFF, 0xB9, 0x80, 0x00,  // XOR DI,DI; MOV CX,0080
        0xF3, 0xAB,                    // REP STOSW (the timer's routine)
        0xEA, 0x20, 0x01, 0x00, 0xF0,  // JMP F000:0120 (INT 20h's service)
    };
    EXPECT_EQ(RunToEnd(h, "WRECK.COM", wreck), GuestStop::Ended);
    EXPECT_EQ(LowMemory(h.pc, 0, 0x400), vectors);
    EXPECT_EQ(LowMemory(h.pc, 0xF0000, 0x100000), rom);
    // STI; HLT; HLT; INT 20
    EXPECT_EQ(RunToEnd(h, "WAIT.COM", {0xFB, 0xF4, 0xF4, 0xCD, 0x20}), GuestStop::Ended);
    EXPECT_FALSE(h.ScreenHas("Divide overflow")) << h.Screen();
}

// A header of the memory chain written over (the command interpreter's,
// the program's environment's, the program's own): the next program still
// loads where the first did.
TEST(PcGuardSystem, ABrokenMemoryChainComesBack) {
    for (std::uint16_t header : {std::uint16_t{0x0A2A}, std::uint16_t{0x113D}, std::uint16_t{0x115D}}) {
        SCOPED_TRACE(header);
        PcHarness h;
        // MOV AX,header; MOV ES,AX; MOV BYTE ES:[0000],00; INT 20
        Code code = {0xB8, static_cast<std::uint8_t>(header), static_cast<std::uint8_t>(header >> 8), 0x8E, 0xC0,
                     0x26, 0xC6, 0x06, 0x00, 0x00, 0x00, 0xCD, 0x20};
        EXPECT_EQ(RunToEnd(h, "CHAIN.COM", code), GuestStop::Ended);
        LoadedProgram again = h.dos.LoadProgram("CHAIN.COM", "");
        EXPECT_TRUE(again.ok);
        EXPECT_EQ(again.prefix, kPrefix);
    }
}

// A fix-up of a relocatable file may land anywhere, here on INT 21h's
// vector: the vectors come back as they were before the load.
TEST(PcGuardSystem, AFixUpOnAVectorDoesNotOutliveTheProgram) {
    PcHarness h;
    auto vectors = LowMemory(h.pc, 0, 0x400);
    Code exe(0x20, 0);
    auto word = [&](std::size_t at, std::uint16_t v) {
        exe[at] = static_cast<std::uint8_t>(v);
        exe[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    exe[0] = 'M', exe[1] = 'Z';
    word(0x02, 0x22), word(0x04, 1), word(0x06, 1), word(0x08, 2), word(0x0A, 0x10), word(0x0C, 0xFFFF);
    word(0x10, 0x100), word(0x18, 0x1C);
    // The entry: offset 0086 in the segment that is the load segment (116E)
    // plus EE92, which is 0000: INT 21h's vector's segment.
    word(0x1C, 0x0086), word(0x1E, 0xEE92);
    exe.push_back(0xCD), exe.push_back(0x20);  // INT 20
    EXPECT_EQ(RunToEnd(h, "FIXUP.EXE", exe), GuestStop::Ended);
    EXPECT_EQ(LowMemory(h.pc, 0, 0x400), vectors);
    h.pc.ClearScreen();
    EXPECT_EQ(RunToEnd(h, "OK.COM", kSaysOk), GuestStop::Ended);
    EXPECT_EQ(h.Row(1), "ok");
}

// A program that gives back the command interpreter's block: the next
// program still has its standard output.
TEST(PcGuardSystem, FreeingTheShellsBlockDoesNotOutliveTheProgram) {
    PcHarness h;
    // MOV AX,0A2B; MOV ES,AX; MOV AH,49; INT 21; INT 20
    EXPECT_EQ(RunToEnd(h, "FREE.COM", {0xB8, 0x2B, 0x0A, 0x8E, 0xC0, 0xB4, 0x49, 0xCD, 0x21, 0xCD, 0x20}),
              GuestStop::Ended);
    h.pc.ClearScreen();
    EXPECT_EQ(RunToEnd(h, "OK.COM", kSaysOk), GuestStop::Ended);
    EXPECT_EQ(h.Row(1), "ok");
    EXPECT_EQ(h.dos.LoadProgram("OK.COM", "").prefix, kPrefix);
}

// The debugger holds the system: what it changes there (F 0:0 L 400 0) is
// given back when it ends.
TEST(PcGuardSystem, WhatTheDebuggerHeldComesBack) {
    PcHarness h;
    auto low = LowMemory(h.pc, 0, 0x600);
    h.dos.HoldSystem();
    // The vectors, the equipment and memory size, DOS's data.
    std::uint8_t* raw = h.pc.memory.Raw();
    std::fill(raw, raw + 0x400, std::uint8_t{0});
    std::fill(raw + 0x410, raw + 0x416, std::uint8_t{0});
    std::fill(raw + 0x500, raw + 0x600, std::uint8_t{0xAA});
    h.dos.ReleaseSystem();
    EXPECT_EQ(LowMemory(h.pc, 0, 0x600), low);
    h.pc.ClearScreen();
    EXPECT_EQ(RunToEnd(h, "OK.COM", kSaysOk), GuestStop::Ended);
    EXPECT_EQ(h.Row(1), "ok");
}

// --- Writes the drive cannot store ------------------------------------------

struct CallCase {
    const char* what;
    Code code;  // the name at 0200
    const char* name;
    bool carry;
    std::uint16_t ax;
};

// A drive that takes no writes: making, opening for writing and deleting a
// file are refused with "access denied"; reading goes on; nothing changes.
TEST(PcGuardWrites, AReadOnlyDriveRefusesWithAccessDenied) {
    PcHarness h;
    h.Put("OLD.TXT", {'o', 'l', 'd'});
    h.drive.SimulateHostError(EROFS);
    for (const CallCase& c : {
             CallCase{"create over a file", {0xB4, 0x3C, 0x31, 0xC9, 0xBA, 0x00, 0x02, 0xCD, 0x21}, "OLD.TXT", true, 5},
             CallCase{"create a new file", {0xB4, 0x3C, 0x31, 0xC9, 0xBA, 0x00, 0x02, 0xCD, 0x21}, "NEW.TXT", true, 5},
             CallCase{"open to write", {0xB8, 0x01, 0x3D, 0xBA, 0x00, 0x02, 0xCD, 0x21}, "OLD.TXT", true, 5},
             CallCase{"open to read and write", {0xB8, 0x02, 0x3D, 0xBA, 0x00, 0x02, 0xCD, 0x21}, "OLD.TXT", true, 5},
             CallCase{"delete", {0xB4, 0x41, 0xBA, 0x00, 0x02, 0xCD, 0x21}, "OLD.TXT", true, 5},
             CallCase{"open to read", {0xB8, 0x00, 0x3D, 0xBA, 0x00, 0x02, 0xCD, 0x21}, "OLD.TXT", false, 5},
         }) {
        SCOPED_TRACE(c.what);
        Snippet(h, c.code, [&](Memory& m) { PutString(m, kPrefix, 0x200, c.name); });
        EXPECT_EQ(Carry(h.pc.cpu.regs), c.carry);
        EXPECT_EQ(h.pc.cpu.regs.ax, c.ax);
    }
    EXPECT_EQ(ReadHostFile(h.scratch.drive() / "OLD.TXT"), (Code{'o', 'l', 'd'}));
    EXPECT_FALSE(fs::exists(h.scratch.drive() / "NEW.TXT"));
}

// MOV AH,3C; XOR CX,CX; MOV DX,0200; INT 21; MOV BX,AX; MOV AH,40;
// MOV CX,count; MOV DX,0300; INT 21; MOV SI,AX; PUSHF; POP DI; then MOV AH,3E;
// INT 21 when `close`.
Code CreateAndWrite(std::uint16_t count, bool close) {
    Code code = {0xB4, 0x3C, 0x31, 0xC9, 0xBA, 0x00, 0x02, 0xCD, 0x21, 0x89, 0xC3, 0xB4, 0x40,
                 0xB9, static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8),
                 0xBA, 0x00, 0x03, 0xCD, 0x21, 0x89, 0xC6, 0x9C, 0x5F};
    if (close) code.insert(code.end(), {0xB4, 0x3E, 0xCD, 0x21});
    return code;
}

// A full disk writes fewer bytes than asked (here none), with the carry
// clear, as DOS does.
TEST(PcGuardWrites, AFullDiskWritesFewerBytes) {
    PcHarness h;
    h.drive.SimulateHostError(ENOSPC);
    Snippet(h, CreateAndWrite(5, true), [](Memory& m) {
        PutString(m, kPrefix, 0x200, "NEW.TXT");
        PutString(m, kPrefix, 0x300, "hello");
    });
    const Registers& r = h.pc.cpu.regs;
    EXPECT_EQ(r.si, 0);  // bytes written
    EXPECT_EQ(r.di & flag::CF, 0);
    EXPECT_FALSE(Carry(r));
}

// Runs `body` in a child whose files may grow to 4096 bytes at most (the
// host refuses more, as a full disk does), and answers its exit status.
int InChildWithFileLimit(const std::function<int()>& body) {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit files {4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &files);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// The host refuses to store a file at its close: the close says so (carry,
// "access denied"), and the old file is kept whole.
TEST(PcGuardWrites, ACloseThatCannotStoreTheFileSaysSoAndKeepsTheOld) {
    PcHarness h;
    h.Put("BIG.TXT", {'o', 'l', 'd'});
    int status = InChildWithFileLimit([&] {
        Snippet(h, CreateAndWrite(8000, true), [](Memory& m) { PutString(m, kPrefix, 0x200, "BIG.TXT"); });
        const Registers& r = h.pc.cpu.regs;
        if (r.si != 8000) return 1;  // the write itself was taken
        if (!Carry(r) || r.ax != dos_error::kAccessDenied) return 2;
        if (ReadHostFile(h.scratch.drive() / "BIG.TXT") != Code{'o', 'l', 'd'}) return 3;
        return 0;
    });
    EXPECT_EQ(status, 0);
}

// A file left open that cannot be stored when its program ends is named on
// the screen with the cause.
TEST(PcGuardWrites, AFileLeftOpenThatCannotBeStoredIsNamed) {
    PcHarness h;
    h.Put("BIG.TXT", {'o', 'l', 'd'});
    int status = InChildWithFileLimit([&] {
        Snippet(h, CreateAndWrite(8000, false), [](Memory& m) { PutString(m, kPrefix, 0x200, "BIG.TXT"); });
        h.dos.AbortAll();
        if (!h.ScreenHas("Insufficient disk space - BIG.TXT not saved")) return 1;
        if (ReadHostFile(h.scratch.drive() / "BIG.TXT") != Code{'o', 'l', 'd'}) return 2;
        return 0;
    });
    EXPECT_EQ(status, 0);
}

// --- Device names ------------------------------------------------------------

// Every device name, with any extension and in any folder, is the device:
// a program that makes one and writes to it never makes a file; the
// printers print.
TEST(PcGuardDevices, AreDevicesForPrograms) {
    PcHarness h;
    h.pc.ClearScreen();
    auto before = h.drive.List();
    for (const char* name : {"CLOCK$", "COM1", "com4.txt", "AUX", "NUL.COM", "LPT2", "lpt3.doc", "A:\\SUB\\NUL.X",
                             "CON"}) {
        SCOPED_TRACE(name);
        // MOV AH,3C; ... MOV AH,40 with CX=2 from 0300; MOV AH,3E; INT 21
        Snippet(h, CreateAndWrite(2, true), [&](Memory& m) {
            PutString(m, kPrefix, 0x200, name);
            PutString(m, kPrefix, 0x300, "hi");
        });
        EXPECT_EQ(h.pc.cpu.regs.si, 2);
        EXPECT_FALSE(Carry(h.pc.cpu.regs));
    }
    EXPECT_EQ(ReadHostFile(h.scratch.drive() / "PRINTER.TXT"), (Code{'h', 'i', 'h', 'i'}));
    EXPECT_EQ(h.Row(1), "hi");
    std::size_t files = 0;
    for (const auto& item : fs::directory_iterator(h.scratch.drive())) {
        std::string name = item.path().filename().string();
        files += name != "PRINTER.TXT" && name != "T.COM";
    }
    EXPECT_EQ(files, before.size());
}

TEST(PcGuardDevices, AreDevicesForCopy) {
    PcHarness h;
    h.Put("HELLO.TXT", {'h', 'e', 'l', 'l', 'o'});
    auto before = h.drive.List().size();
    for (const char* device : {"NUL", "nul.txt", "CLOCK$", "COM1", "AUX"}) {
        h.Command(std::string("COPY HELLO.TXT ") + device);
        EXPECT_TRUE(h.ScreenHas("        1 File(s) copied")) << h.Screen();
    }
    h.Command("CLS");
    h.Command("COPY HELLO.TXT CON");
    EXPECT_EQ(h.Row(2), "hello");
    h.Command("COPY HELLO.TXT LPT2");
    h.Command("COPY HELLO.TXT PRN");
    EXPECT_EQ(ReadHostFile(h.scratch.drive() / "PRINTER.TXT"), (Code{'h', 'e', 'l', 'l', 'o', 'h', 'e', 'l', 'l', 'o'}));
    EXPECT_EQ(h.drive.List().size(), before + 1);  // PRINTER.TXT alone
}

// --- Messages name the cause ------------------------------------------------

TEST(PcGuardMessages, NameTheCause) {
    PcHarness h;
    h.Put("OLD.TXT", {'o', 'l', 'd'});
    h.Put("BROKEN.EXE", {'M', 'Z', 0x10, 0x00, 0x01, 0x00});  // a header cut short
    // An MZ header whose fix-ups lie past the end of the file.
    Code cut(0x20, 0);
    cut[0] = 'M', cut[1] = 'Z', cut[2] = 0x20, cut[4] = 1, cut[6] = 0x40, cut[8] = 2, cut[0x18] = 0x1C;
    h.Put("CUT.EXE", cut);
    {
        // A program far larger than memory (and than the drive reads).
        std::ofstream big(h.scratch.drive() / "HUGE.COM", std::ios::binary);
        big.seekp(static_cast<std::streamoff>(Drive::kMaxFileSize + 1));
        big.put(0);
    }
    // The command, then the message on the row below it.
    auto says = [&](std::string_view command, std::string_view message) {
        h.Command("CLS");
        h.Command(command);
        EXPECT_EQ(h.Row(2), message) << h.Screen();
    };
    says("BROKEN", "Error in EXE file");
    says("CUT", "Error in EXE file");
    says("HUGE", "Program too big to fit in memory");
    h.drive.SimulateHostError(EROFS);
    says("DEL OLD.TXT", "Access denied");
    says("REN OLD.TXT NEW.TXT", "Access denied");
    says("COPY OLD.TXT NEW.TXT", "Write protect error writing drive A");
    EXPECT_EQ(ReadHostFile(h.scratch.drive() / "OLD.TXT"), (Code{'o', 'l', 'd'}));
}

// The drive's folder removed while the PC runs: each command says so, and
// what to do; EXIT still leaves.
TEST(PcGuardMessages, AFolderRemovedIsReportedWithWhatToDo) {
    PcHarness h;
    fs::remove_all(h.scratch.drive());
    h.Command("CLS");
    h.Command("DIR");
    EXPECT_TRUE(h.ScreenHas("Drive A: is gone: its folder")) << h.Screen();
    EXPECT_TRUE(h.ScreenHas("Type EXIT, then start pc again for a fresh drive")) << h.Screen();
    EXPECT_FALSE(h.prompt.Execute("EXIT"));
}

// --- A break reaches a program whatever it does -----------------------------

// Keys as the harness's device gives them, but a break only at the second
// look without waiting made inside a service (CS:IP at the service's trap
// address), noting the word at `counter` as it comes.
class LateBreakDevice : public PcScriptDevice {
public:
    Input ReadKey(int timeoutMs) override {
        if (timeoutMs == 0 && cpu && cpu->regs.cs == kTrapSegment && ++looks == 2) {
            atBreak = cpu->memory.Read16(counterSegment, 0x300);
            return Input{Input::Break, Key{}};
        }
        return PcScriptDevice::ReadKey(timeoutMs);
    }
    int looks = 0;
    const Cpu* cpu = nullptr;
    std::uint16_t counterSegment = 0;
    int atBreak = -1;
};

struct FloodCase {
    const char* what;
    Code code;  // counts its writes in the word at CS:0300
    // Instructions it may run: a hundred long writes, or the characters of
    // a few looks' time one at a time (a write that never looks never
    // meets the break).
    std::uint64_t budget = 700;
};

[[maybe_unused]] void PrintTo(const FloodCase& c, std::ostream* out) { *out << c.what; }

class PcGuardBreak : public testing::TestWithParam<FloodCase> {};

// A program that writes 64 KB over and over: the write looks for a break
// as it goes, and the break stops the program within the write that was
// going on when it came.
TEST_P(PcGuardBreak, StopsALongWrite) {
    ScratchFolder scratch;
    Drive drive(scratch.drive());
    LateBreakDevice device;
    Console console(device);
    Pc pc(console, device);
    Dos dos(pc, drive);
    WriteHostFile(scratch.drive() / "FLOOD.COM", GetParam().code);
    LoadedProgram program = dos.LoadProgram("FLOOD.COM", "");
    ASSERT_TRUE(program.ok);
    pc.memory.Write16(program.prefix, 0x300, 0);
    dos.Start(program);
    std::uint16_t prefix = program.prefix;
    device.cpu = &pc.cpu;
    device.counterSegment = prefix;
    ASSERT_EQ(pc.RunGuest(GetParam().budget), GuestStop::Break);
    ASSERT_GE(device.atBreak, 1);
    EXPECT_EQ(pc.memory.Read16(prefix, 0x300), device.atBreak);  // no write begun after it
    // The printer's write, slow by the byte, was cut where it was.
    if (std::string_view(GetParam().what) == "PrinterWrite") {
        EXPECT_LT(ReadHostFile(scratch.drive() / "PRINTER.TXT").size(), 0xFFFFu);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Dos, PcGuardBreak,
    testing::Values(
        // INC WORD CS:[0300]; MOV AH,40; MOV BX,handle; MOV CX,FFFF; XOR DX,DX; INT 21; JMP back
        FloodCase{"ConsoleWrite", {0x2E, 0xFF, 0x06, 0x00, 0x03, 0xB4, 0x40, 0xBB, 0x01, 0x00, 0xB9, 0xFF, 0xFF,
                                   0x31, 0xD2, 0xCD, 0x21, 0xEB, 0xED}},
        FloodCase{"PrinterWrite", {0x2E, 0xFF, 0x06, 0x00, 0x03, 0xB4, 0x40, 0xBB, 0x04, 0x00, 0xB9, 0xFF, 0xFF,
                                   0x31, 0xD2, 0xCD, 0x21, 0xEB, 0xED}},
        // MOV AX,5000; MOV DS,AX (64 KB of zeros, no "$"); then
        // INC WORD CS:[0300]; MOV AH,09; XOR DX,DX; INT 21; JMP back
        FloodCase{"StringOutput", {0xB8, 0x00, 0x50, 0x8E, 0xD8, 0x2E, 0xFF, 0x06, 0x00, 0x03, 0xB4, 0x09, 0x31,
                                   0xD2, 0xCD, 0x21, 0xEB, 0xF3}},
        // A character at a time: INC WORD CS:[0300]; MOV AH,02 (06);
        // MOV DL,'x'; INT 21; JMP back. And the teletype's: MOV AX,0E78;
        // XOR BX,BX; INT 10.
        FloodCase{"CharacterOutput",
                  {0x2E, 0xFF, 0x06, 0x00, 0x03, 0xB4, 0x02, 0xB2, 0x78, 0xCD, 0x21, 0xEB, 0xF3}, 100'000'000},
        FloodCase{"DirectOutput",
                  {0x2E, 0xFF, 0x06, 0x00, 0x03, 0xB4, 0x06, 0xB2, 0x78, 0xCD, 0x21, 0xEB, 0xF3}, 100'000'000},
        FloodCase{"TeletypeOutput",
                  {0x2E, 0xFF, 0x06, 0x00, 0x03, 0xB8, 0x78, 0x0E, 0x31, 0xDB, 0xCD, 0x10, 0xEB, 0xF2}, 100'000'000}),
    [](const testing::TestParamInfo<FloodCase>& param) { return std::string(param.param.what); });

}  // namespace
