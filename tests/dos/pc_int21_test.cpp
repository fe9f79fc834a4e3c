// DOS services a program calls that the course does not: direct input
// (07h), the drives (0Dh, 0Eh, 19h), the transfer address (2Fh), the break
// flag (33h), a file's attributes (43h), handles made copies (45h, 46h),
// the program's prefix (51h, 62h), renaming (56h), a file's time (57h),
// the fast console output (INT 29h), the TAB of the character output (02h,
// 06h) and the real-time clock (INT 1Ah 02h, 04h).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <ostream>
#include <string>

#include "tests/dos/nasm.h"
#include "tests/dos/pc_harness.h"

namespace {

bool RunCode(PcHarness& h, const std::string& source) { return h.RunToLast(Nasm(source + "\nnop")); }

bool Carry(const Registers& r) { return r.Flag(flag::CF); }

std::string HostText(PcHarness& h, const std::string& name) {
    std::vector<std::uint8_t> bytes = ReadHostFile(h.scratch.drive() / name);
    return std::string(bytes.begin(), bytes.end());
}

// 07h gives each key as it comes, without echo and without a look at it:
// Ctrl-P is a key (10h) like any other, where 08h takes it for the printer.
TEST(PcDosInput, DirectInputTakesEveryKeyAsItIs) {
    PcHarness h;
    h.pc.ClearScreen();
    h.device.Type("a\x10\x1bOP");
    ASSERT_TRUE(RunCode(h, R"(
        mov ah, 07h
        int 21h
        mov bl, al
        mov ah, 07h
        int 21h
        mov bh, al
        mov ah, 07h
        int 21h
        mov cl, al
        mov ah, 07h
        int 21h
        mov ch, al
    )"));
    const Registers& r = h.pc.cpu.regs;
    EXPECT_EQ(r.bl(), 'a');
    EXPECT_EQ(r.bh(), 0x10);
    EXPECT_EQ(r.cl(), 0x00);  // F1: 00, then its scan code
    EXPECT_EQ(r.ch(), 0x3B);
    EXPECT_FALSE(h.pc.printerEcho());
    EXPECT_EQ(h.Row(1), "");
}

// 19h gives the current drive (00, A:); 0Eh selects one and gives the
// number of drive letters, which DOS 3 makes 5 at least (LASTDRIVE is E:
// unless set); 0Dh (disk reset) changes nothing.
TEST(PcDosDrives, CurrentDriveAndTheDriveLetters) {
    PcHarness h;
    ASSERT_TRUE(RunCode(h, R"(
        mov ah, 0Dh
        int 21h
        mov ah, 0Eh
        mov dl, 0
        int 21h
        mov bl, al
        mov ah, 19h
        int 21h
        mov bh, al
    )"));
    EXPECT_EQ(h.pc.cpu.regs.bl(), 5);
    EXPECT_EQ(h.pc.cpu.regs.bh(), 0);
}

// 2Fh gives the disk transfer address: the prefix's 0080h at the start,
// then the one 1Ah set.
TEST(PcDosServices, TransferAddress) {
    PcHarness h;
    ASSERT_TRUE(RunCode(h, R"(
        mov ah, 2Fh
        int 21h
        mov si, es
        mov di, bx
        mov dx, 0200h
        mov ah, 1Ah
        int 21h
        mov ah, 2Fh
        int 21h
        mov bp, es
        mov cx, cs
    )"));
    const Registers& r = h.pc.cpu.regs;
    EXPECT_EQ(r.si, r.cx);
    EXPECT_EQ(r.di, 0x80);
    EXPECT_EQ(r.bp, r.cx);
    EXPECT_EQ(r.bx, 0x200);
}

// 33h: AL 00 gives the break flag in DL (off, 00, at the start), AL 01 sets
// it from DL; it is the system's, and stays as set.
TEST(PcDosServices, BreakFlagStaysAsSet) {
    PcHarness h;
    ASSERT_TRUE(RunCode(h, R"(
        mov ax, 3300h
        mov dl, 0FFh
        int 21h
        mov bl, dl
        mov ax, 3301h
        mov dl, 1
        int 21h
        mov ax, 3300h
        mov dl, 0FFh
        int 21h
        mov bh, dl
        mov ax, 3301h
        mov dl, 0
        int 21h
        mov ax, 3300h
        int 21h
    )"));
    EXPECT_EQ(h.pc.cpu.regs.bl(), 0);
    EXPECT_EQ(h.pc.cpu.regs.bh(), 1);
    EXPECT_EQ(h.pc.cpu.regs.dl(), 0);
}

// 43h 00 gives a file's attributes in CX (a file of the drive: archive,
// 20h); 01 sets them; a missing file is error 2, another AL error 1.
TEST(PcDosFiles, Attributes) {
    PcHarness h;
    h.Put("HERE.TXT", {'x'});
    struct Case {
        const char* call;
        bool carry;
        std::uint16_t ax, cx;
    } cases[] = {
        {"mov ax, 4300h\nmov dx, here", false, 0x4300, 0x20},
        {"mov ax, 4301h\nmov cx, 20h\nmov dx, here", false, 0x4301, 0x20},
        {"mov ax, 4300h\nmov dx, missing", true, 2, 0xFFFF},
        {"mov ax, 4302h\nmov dx, here", true, 1, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        ASSERT_TRUE(RunCode(h, std::string("mov cx, 0FFFFh\n") + c.call +
                                   "\nint 21h\njmp done\nhere: db 'HERE.TXT', 0\nmissing: db 'NONE.TXT', 0\ndone:"));
        EXPECT_EQ(Carry(h.pc.cpu.regs), c.carry);
        EXPECT_EQ(h.pc.cpu.regs.ax, c.ax);
        EXPECT_EQ(h.pc.cpu.regs.cx, c.cx);
    }
}

// 45h gives a new handle for BX's file, which stays open when BX is closed;
// 46h makes handle CX one for BX's file, closing what CX had: standard
// output made a copy of a file's handle writes to the file. A handle not
// open is error 6.
TEST(PcDosFiles, HandlesMadeCopies) {
    PcHarness h;
    h.pc.ClearScreen();
    ASSERT_TRUE(RunCode(h, R"(
        mov ah, 3Ch
        xor cx, cx
        mov dx, name
        int 21h
        mov bx, ax              ; the file's handle
        mov ah, 45h
        int 21h
        mov si, ax              ; a copy
        mov ah, 3Eh
        int 21h                 ; the first closed
        mov bx, si
        mov ah, 40h
        mov cx, 3
        mov dx, one
        int 21h                 ; written through the copy
        mov cx, 1
        mov ah, 46h
        int 21h                 ; standard output to the file
        mov ah, 09h
        mov dx, two
        int 21h
        mov ah, 3Eh
        int 21h
        mov bx, 1
        mov ah, 3Eh
        int 21h
        mov bx, 15
        mov ah, 45h
        int 21h
        mov di, ax
        pushf
        pop bp
        jmp done
    name: db 'COPY.TXT', 0
    one: db 'one'
    two: db 'two$'
    done:
    )"));
    EXPECT_EQ(HostText(h, "COPY.TXT"), "onetwo");
    EXPECT_EQ(h.pc.cpu.regs.di, 6);
    EXPECT_TRUE(h.pc.cpu.regs.bp & flag::CF);
    EXPECT_EQ(h.Row(1), "") << "standard output went to the file";
}

// 51h and 62h give the running program's prefix: a COM program's own segment.
TEST(PcDosServices, TheProgramsPrefix) {
    PcHarness h;
    ASSERT_TRUE(RunCode(h, "mov ah, 51h\nint 21h\nmov si, bx\nmov ah, 62h\nint 21h\nmov di, cs"));
    EXPECT_EQ(h.pc.cpu.regs.si, h.pc.cpu.regs.di);
    EXPECT_EQ(h.pc.cpu.regs.bx, h.pc.cpu.regs.di);
}

// 56h renames DS:DX to ES:DI; a missing file is error 2, a new name that
// is taken error 5.
TEST(PcDosFiles, Rename) {
    PcHarness h;
    h.Put("OLD.TXT", {'o'});
    h.Put("TAKEN.TXT", {'t'});
    const std::string names = "\njmp done\nold: db 'OLD.TXT', 0\nnew: db 'NEW.TXT', 0\ntaken: db 'TAKEN.TXT', 0\ndone:";
    ASSERT_TRUE(RunCode(h, "push ds\npop es\nmov ah, 56h\nmov dx, old\nmov di, new\nint 21h" + names));
    EXPECT_FALSE(Carry(h.pc.cpu.regs));
    EXPECT_EQ(HostText(h, "NEW.TXT"), "o");
    EXPECT_FALSE(std::filesystem::exists(h.scratch.drive() / "OLD.TXT"));
    ASSERT_TRUE(RunCode(h, "push ds\npop es\nmov ah, 56h\nmov dx, old\nmov di, new\nint 21h" + names));
    EXPECT_TRUE(Carry(h.pc.cpu.regs));
    EXPECT_EQ(h.pc.cpu.regs.ax, 2);
    ASSERT_TRUE(RunCode(h, "push ds\npop es\nmov ah, 56h\nmov dx, new\nmov di, taken\nint 21h" + names));
    EXPECT_TRUE(Carry(h.pc.cpu.regs));
    EXPECT_EQ(h.pc.cpu.regs.ax, 5);
    EXPECT_EQ(HostText(h, "TAKEN.TXT"), "t");
    EXPECT_EQ(HostText(h, "NEW.TXT"), "o");
}

// 56h moves a file to another folder of the drive when the new name is in
// one, and back; a name taken there is error 5, and both files stay.
TEST(PcDosFiles, RenameIntoAnotherFolder) {
    PcHarness h;
    std::filesystem::create_directory(h.scratch.drive() / "SUB");
    h.Put("OLD.TXT", {'o'});
    h.Put("SUB/TAKEN.TXT", {'t'});
    const std::string names =
        "\njmp done\nold: db 'OLD.TXT', 0\nmoved: db 'A:\\SUB\\MOVED.TXT', 0\nback: db '\\BACK.TXT', 0\n"
        "taken: db 'SUB\\TAKEN.TXT', 0\ndone:";
    const auto rename = [&](const char* from, const char* to) {
        return RunCode(h, std::string("push ds\npop es\nmov ah, 56h\nmov dx, ") + from + "\nmov di, " + to + "\nint 21h" + names);
    };
    ASSERT_TRUE(rename("old", "moved"));
    EXPECT_FALSE(Carry(h.pc.cpu.regs));
    EXPECT_FALSE(std::filesystem::exists(h.scratch.drive() / "OLD.TXT"));
    EXPECT_EQ(HostText(h, "SUB/MOVED.TXT"), "o");
    h.Put("OLD.TXT", {'n'});
    ASSERT_TRUE(rename("old", "taken"));
    EXPECT_TRUE(Carry(h.pc.cpu.regs));
    EXPECT_EQ(h.pc.cpu.regs.ax, 5);
    EXPECT_EQ(HostText(h, "OLD.TXT"), "n");
    EXPECT_EQ(HostText(h, "SUB/TAKEN.TXT"), "t");
    ASSERT_TRUE(rename("moved", "back"));
    EXPECT_FALSE(Carry(h.pc.cpu.regs));
    EXPECT_EQ(HostText(h, "BACK.TXT"), "o");
    EXPECT_FALSE(std::filesystem::exists(h.scratch.drive() / "SUB" / "MOVED.TXT"));
}

// 57h 00 gives an open file's time (CX: hours, minutes, seconds / 2) and
// date (DX: years since 1980, month, day) as the directory holds them; 01
// sets them; another AL is error 1, a handle not open error 6.
TEST(PcDosFiles, FileTime) {
    PcHarness h;
    h.Put("DATED.TXT", {'d'});
    std::tm when{};
    when.tm_year = 2019 - 1900;
    when.tm_mon = 5;
    when.tm_mday = 14;
    when.tm_hour = 13;
    when.tm_min = 45;
    when.tm_sec = 30;
    when.tm_isdst = -1;
    std::time_t stamp = std::mktime(&when);
    std::filesystem::last_write_time(
        h.scratch.drive() / "DATED.TXT",
        std::filesystem::file_time_type::clock::now() +
            std::chrono::duration_cast<std::filesystem::file_time_type::duration>(
                std::chrono::seconds(stamp - std::time(nullptr))));
    ASSERT_TRUE(RunCode(h, R"(
        mov ax, 3D00h
        mov dx, name
        int 21h
        mov bx, ax
        mov ax, 5700h
        int 21h
        mov si, cx
        mov di, dx
        mov ax, 5701h
        int 21h
        pushf
        pop bp
        mov ax, 5702h
        int 21h
        mov cx, ax
        mov ah, 3Eh
        int 21h
        mov ax, 5700h
        int 21h                 ; closed now
        jmp done
    name: db 'DATED.TXT', 0
    done:
    )"));
    const Registers& r = h.pc.cpu.regs;
    EXPECT_EQ(r.si, 13 << 11 | 45 << 5 | 15);
    EXPECT_EQ(r.di, (2019 - 1980) << 9 | 6 << 5 | 14);
    EXPECT_FALSE(r.bp & flag::CF);
    EXPECT_EQ(r.cx, 1);
    EXPECT_TRUE(Carry(r));
    EXPECT_EQ(r.ax, 6);
}

// INT 29h writes AL on the console at the cursor, as the teletype does.
TEST(PcDosServices, FastConsoleOutput) {
    PcHarness h;
    h.pc.ClearScreen();
    ASSERT_TRUE(RunCode(h, "mov al, 'F'\nint 29h\nmov al, 13\nint 29h\nmov al, 10\nint 29h\nmov al, 'G'\nint 29h"));
    EXPECT_EQ(h.Row(1), "F");
    EXPECT_EQ(h.Row(2), "G");
}

// A TAB written to the console goes on with spaces to the next column that
// is a multiple of 8: from the last stop of a row (column 73) the eighth
// space fills column 80 and the cursor wraps to the next row, as the spaces
// of DOS's count take it there. 02h leaves AL as the last character it
// wrote, the space; 06h leaves the character it was given.
struct TabCase {
    const char* what;
    int before;            // characters written before the TAB
    const char* function;  // 02h or 06h
    int row, column;       // where the character after the TAB lands
    std::uint8_t al;       // AL after the TAB
};

[[maybe_unused]] void PrintTo(const TabCase& c, std::ostream* out) { *out << c.what; }

class PcTab : public testing::TestWithParam<TabCase> {};

TEST_P(PcTab, GoesToTheNextStopOfEight) {
    const TabCase& c = GetParam();
    PcHarness h;
    h.pc.ClearScreen();
    ASSERT_TRUE(RunCode(h, "mov cx, " + std::to_string(c.before) + R"(
        jcxz tab
    before:
        mov ah, 02h
        mov dl, 'a'
        int 21h
        loop before
    tab:
        mov ah, )" + c.function + R"(
        mov dl, 9
        int 21h
        mov bl, al
        mov ah, 02h
        mov dl, 'x'
        int 21h)"));
    EXPECT_EQ(h.pc.cpu.regs.bl(), c.al);
    EXPECT_EQ(h.pc.CharAt(c.column, c.row), 'x') << h.Screen();
    EXPECT_EQ(h.pc.cursorRow(), c.row);
    EXPECT_EQ(h.pc.cursorColumn(), c.column + 1);
}

INSTANTIATE_TEST_SUITE_P(Dos, PcTab,
                         testing::Values(TabCase{"AtTheStart", 0, "02h", 1, 9, ' '},
                                         TabCase{"WithinAStop", 3, "02h", 1, 9, ' '},
                                         TabCase{"AtTheLastStop", 72, "02h", 2, 1, ' '},
                                         TabCase{"WithinTheLastStop", 75, "02h", 2, 1, ' '},
                                         TabCase{"AtTheLastColumn", 79, "02h", 2, 1, ' '},
                                         TabCase{"DirectOutput", 75, "06h", 2, 1, 0x09}),
                         [](const testing::TestParamInfo<TabCase>& param) { return std::string(param.param.what); });

// INT 1Ah 02h gives the time in BCD (CH hours, CL minutes, DH seconds),
// 04h the date (CH century, CL year, DH month, DL day), carry clear: the
// host's time of day.
TEST(PcBiosServices, RealTimeClock) {
    PcHarness h;
    std::time_t before = std::time(nullptr);
    ASSERT_TRUE(RunCode(h, "stc\nmov ah, 02h\nint 1Ah\nmov si, cx\nmov di, dx\nstc\nmov ah, 04h\nint 1Ah"));
    std::time_t after = std::time(nullptr);
    const Registers& r = h.pc.cpu.regs;
    auto bcd = [](std::uint8_t v) { return (v >> 4) * 10 + (v & 15); };
    EXPECT_FALSE(Carry(r));
    std::tm b{}, a{};
    localtime_r(&before, &b);
    localtime_r(&after, &a);
    if (b.tm_mday == a.tm_mday) {
        EXPECT_EQ(bcd(r.ch()) * 100 + bcd(r.cl()), a.tm_year + 1900);
        EXPECT_EQ(bcd(r.dh()), a.tm_mon + 1);
        EXPECT_EQ(bcd(r.dl()), a.tm_mday);
    }
    int seconds = bcd(static_cast<std::uint8_t>(r.si >> 8)) * 3600 + bcd(static_cast<std::uint8_t>(r.si)) * 60 +
                  bcd(static_cast<std::uint8_t>(r.di >> 8));
    int from = b.tm_hour * 3600 + b.tm_min * 60 + b.tm_sec;
    if (from <= seconds) {  // not across midnight
        EXPECT_LE(seconds - from, 5);
    }
}

// 44h 01 sets a handle's device information (taken, carry clear); a
// function of 44h this DOS has not is error 1, a handle not open error 6.
TEST(PcDosFiles, DeviceInformationSetAndRefused) {
    PcHarness h;
    struct Case {
        const char* call;
        bool carry;
        std::uint16_t ax;
    } cases[] = {
        {"mov ax, 4401h\nmov bx, 1\nmov dx, 00D3h", false, 0x4401},
        {"mov ax, 4402h\nmov bx, 1", true, 1},
        {"mov ax, 4401h\nmov bx, 12\nxor dx, dx", true, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        ASSERT_TRUE(RunCode(h, std::string(c.call) + "\nint 21h"));
        EXPECT_EQ(Carry(h.pc.cpu.regs), c.carry);
        EXPECT_EQ(h.pc.cpu.regs.ax, c.ax);
    }
}

// A child that ends with 31h (keep resident) gives its parent's 4Dh its
// code in AL and 03 in AH, as DOS tells that way of ending.
TEST(PcDosServices, KeepResidentEndsTheChildWithItsCode) {
    PcHarness h;
    h.Put("KEEP.COM", Nasm("mov dx, 10h\nmov ax, 3105h\nint 21h"));
    ASSERT_TRUE(RunCode(h, R"(
        mov sp, stack
        mov bx, 100h            ; keep 4 KB, give the rest back
        mov ah, 4Ah
        int 21h
        mov [block + 4], cs
        mov dx, child
        mov bx, block
        mov ax, 4B00h
        int 21h
        mov ah, 4Dh
        int 21h
        jmp finish
    child: db "KEEP.COM", 0
    block: dw 0, tail, 0, 0FFFFh, 0FFFFh, 0FFFFh, 0FFFFh
    tail: db 0, 13
        times 256 db 0
    stack:
    finish:
    )"));
    EXPECT_EQ(h.pc.cpu.regs.ax, 0x0305);
}

}  // namespace
