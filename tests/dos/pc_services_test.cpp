// DOS services beyond the course's: the clock (2Ah-2Dh, DATE and TIME at the
// prompt), 4Dh's exit code given once, 44h 00 telling a device from a file,
// 42h moving before the start of a file, and 3Fh and 40h on a handle opened
// one way.
#include <gtest/gtest.h>

#include <string>

#include "tests/dos/nasm.h"
#include "tests/dos/pc_harness.h"

namespace {

// Runs the program as T.COM up to its last byte (a NOP added there), with
// the registers then as it left them; false when it did not get there.
bool RunToEnd(PcHarness& h, const std::string& source) {
    std::vector<std::uint8_t> code = Nasm(source + "\nnop");
    h.dos.AbortAll();
    h.Put("T.COM", code);
    LoadedProgram program = h.dos.LoadProgram("T.COM", "");
    if (!program.ok) return false;
    h.dos.Start(program);
    Breakpoints stops;
    stops.Add(program.prefix, static_cast<std::uint16_t>(0x100 + code.size() - 1));
    return h.pc.RunGuest(50'000'000, &stops) == GuestStop::Breakpoint;
}

TEST(PcClock, DateAndTimeSetForTheSession) {
    PcHarness h;
    h.pc.ClearScreen();
    h.device.Type("13-01-2026\r02-29-2024\r");
    h.Command("DATE");
    EXPECT_TRUE(h.Row(2).starts_with("Current date is ")) << h.Screen();
    EXPECT_EQ(h.Row(3), "Enter new date (mm-dd-yy): 13-01-2026");
    EXPECT_EQ(h.Row(4), "Invalid date");
    EXPECT_EQ(h.Row(5), "Enter new date (mm-dd-yy): 02-29-2024");
    ASSERT_TRUE(RunToEnd(h, "mov ah, 2Ah\nint 21h"));
    EXPECT_EQ(h.pc.cpu.regs.cx, 2024);
    EXPECT_EQ(h.pc.cpu.regs.dh(), 2);
    EXPECT_EQ(h.pc.cpu.regs.dl(), 29);
    EXPECT_EQ(h.pc.cpu.regs.al(), 4);  // a Thursday
    h.pc.ClearScreen();
    h.device.Type("25:00\r10:20:30.40\r");
    h.Command("TIME");
    EXPECT_TRUE(h.Row(3).starts_with("Current time is ")) << h.Screen();
    EXPECT_EQ(h.Row(5), "Invalid time") << h.Screen();
    ASSERT_TRUE(RunToEnd(h, "mov ah, 2Ch\nint 21h"));
    EXPECT_EQ(h.pc.cpu.regs.ch(), 10);
    EXPECT_EQ(h.pc.cpu.regs.cl(), 20);
    EXPECT_LE(h.pc.cpu.regs.dh(), 35);  // a few seconds at most, on a busy host
    EXPECT_GE(h.pc.cpu.regs.dh(), 30);
    h.Command("DATE 1-2-1999");  // on the command line: no question asked
    ASSERT_TRUE(RunToEnd(h, "mov ah, 2Ah\nint 21h"));
    EXPECT_EQ(h.pc.cpu.regs.cx, 1999);
    EXPECT_EQ(h.pc.cpu.regs.dh(), 1);
}

// 2Bh and 2Dh take a good date or time (AL 00) and refuse any other with AL
// FF, the clock unchanged.
TEST(PcClock, SetDateAndTimeServices) {
    PcHarness h;
    struct Case {
        const char* source;
        std::uint8_t al;
    } cases[] = {
        {"mov cx, 2030\nmov dx, 0C1Fh\nmov ah, 2Bh\nint 21h", 0x00},  // 12-31-2030
        {"mov cx, 1979\nmov dx, 0101h\nmov ah, 2Bh\nint 21h", 0xFF},
        {"mov cx, 2100\nmov dx, 0101h\nmov ah, 2Bh\nint 21h", 0xFF},
        {"mov cx, 2023\nmov dx, 021Dh\nmov ah, 2Bh\nint 21h", 0xFF},  // 02-29-2023
        {"mov cx, 2024\nmov dx, 0D01h\nmov ah, 2Bh\nint 21h", 0xFF},  // month 13
        {"mov cx, 1737h\nmov dx, 3B63h\nmov ah, 2Dh\nint 21h", 0x00},  // 23:55:59.99
        {"mov cx, 1800h\nmov dx, 0\nmov ah, 2Dh\nint 21h", 0xFF},      // hour 24
        {"mov cx, 0C3Ch\nmov dx, 0\nmov ah, 2Dh\nint 21h", 0xFF},      // minute 60
        {"mov cx, 0C00h\nmov dx, 0064h\nmov ah, 2Dh\nint 21h", 0xFF},  // hundredths 100
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(RunToEnd(h, c.source)) << c.source;
        EXPECT_EQ(h.pc.cpu.regs.al(), c.al) << c.source;
    }
    ASSERT_TRUE(RunToEnd(h, "mov ah, 2Ah\nint 21h"));
    // 23:55 on 12-31-2030, or already the next day.
    EXPECT_TRUE(h.pc.cpu.regs.cx == 2030 || h.pc.cpu.regs.cx == 2031);
}

// 2Ch gives hundredths that move.
TEST(PcClock, HundredthsOfASecond) {
    PcHarness h;
    ASSERT_TRUE(RunToEnd(h, R"(
        mov ah, 2Ch
        int 21h
        mov bl, dl
        mov di, 200             ; at most 200 x 65536 looks
    outer:
        mov si, 0
    again:
        mov ah, 2Ch
        int 21h
        cmp dl, bl
        jne moved
        dec si
        jnz again
        dec di
        jnz outer
    moved:
    )"));
    EXPECT_NE(h.pc.cpu.regs.dl(), h.pc.cpu.regs.bl());
    EXPECT_LE(h.pc.cpu.regs.dl(), 99);
}

// A child's exit code is given once: the second 4Dh gives 0000.
TEST(PcServices, ExitCodeIsGivenOnce) {
    PcHarness h;
    h.Put("CHILD.COM", Nasm("mov ax, 4C07h\nint 21h"));
    ASSERT_TRUE(RunToEnd(h, R"(
        mov sp, stack
        mov bx, 100h           ; keep 4 KB, give the rest back
        mov ah, 4Ah
        int 21h
        mov [block + 4], cs
        mov dx, child
        mov bx, block
        mov ax, 4B00h
        int 21h
        mov ah, 4Dh
        int 21h
        mov si, ax
        mov ah, 4Dh
        int 21h
        mov di, ax
        jmp finish
    child: db "CHILD.COM", 0
    block: dw 0, tail, 0, 0FFFFh, 0FFFFh, 0FFFFh, 0FFFFh
    tail: db 0, 13
        times 256 db 0
    stack:
    finish:
    )"));
    EXPECT_EQ(h.pc.cpu.regs.si, 0x0007);
    EXPECT_EQ(h.pc.cpu.regs.di, 0x0000);
}

// 44h 00: a character device has bit 7, a file of A: has not (drive 0) and
// bit 6 until it is written.
TEST(PcServices, DeviceInformationTellsADeviceFromAFile) {
    PcHarness h;
    ASSERT_TRUE(RunToEnd(h, R"(
        mov ax, 4400h
        mov bx, 1
        int 21h
        push dx                ; the console
        mov dx, name
        xor cx, cx
        mov ah, 3Ch
        int 21h
        mov bx, ax
        mov ax, 4400h
        int 21h
        mov si, dx             ; a file, not written yet
        mov cx, 1
        mov dx, name
        mov ah, 40h
        int 21h
        mov ax, 4400h
        int 21h
        mov di, dx             ; written
        pop bp
        jmp finish
    name: db "F.DAT", 0
    finish:
    )"));
    EXPECT_EQ(h.pc.cpu.regs.bp & 0x80, 0x80);
    EXPECT_EQ(h.pc.cpu.regs.si, 0x0040);
    EXPECT_EQ(h.pc.cpu.regs.di, 0x0000);
}

// 42h may put the position before the start from the current place or the
// end: the call succeeds with that position, the next read fails.
TEST(PcServices, SeekBeforeTheStartThenReadFails) {
    PcHarness h;
    ASSERT_TRUE(RunToEnd(h, R"(
        mov dx, name
        mov ax, 3D00h
        int 21h
        mov bx, ax
        mov cx, 0FFFFh
        mov dx, 0FFFBh         ; -5 from the current place, 0
        mov ax, 4201h
        int 21h
        mov si, ax
        mov di, dx
        mov bp, 0
        adc bp, 0              ; the carry of the seek
        mov cx, 1
        mov dx, buffer
        mov ah, 3Fh
        int 21h
        mov cx, 0
        adc cx, 0              ; the carry of the read
        jmp finish
    name: db "MIRKA.COM", 0
    buffer: db 0
    finish:
    )"));
    EXPECT_EQ(h.pc.cpu.regs.bp, 0);
    EXPECT_EQ(h.pc.cpu.regs.si, 0xFFFB);
    EXPECT_EQ(h.pc.cpu.regs.di, 0xFFFF);
    EXPECT_EQ(h.pc.cpu.regs.cx, 1);
}

// A handle opened for reading (3Dh AL=0) refuses 40h, one opened for
// writing (AL=1) refuses 3Fh, both with error 5; one opened both ways takes
// both. BP counts the calls that failed.
TEST(PcServices, AHandleOpenedOneWayRefusesTheOther) {
    PcHarness h;
    ASSERT_TRUE(RunToEnd(h, R"(
        mov bp, 0
        mov ax, 3D00h
        call open
        mov ah, 40h
        call transfer
        mov si, ax
        mov ax, 3D01h
        call open
        mov ah, 3Fh
        call transfer
        mov di, ax
        mov ax, 3D02h
        call open
        mov ah, 3Fh
        call transfer
        mov ah, 40h
        call transfer
        jmp finish
    open:
        mov dx, name
        int 21h
        mov bx, ax
        ret
    transfer:
        mov cx, 1
        mov dx, buffer
        int 21h
        adc bp, 0
        ret
    name: db "MIRKA.COM", 0
    buffer: db 0
    finish:
    )"));
    EXPECT_EQ(h.pc.cpu.regs.bp, 2);
    EXPECT_EQ(h.pc.cpu.regs.si, 0x0005);
    EXPECT_EQ(h.pc.cpu.regs.di, 0x0005);
}

}  // namespace

namespace {

// Port 40h reads the timer's counter 0 as it counts down, low byte then
// high byte; a latch command (00h to port 43h) holds one count for both.
TEST(PcTimer, Port40ReadsTheCountAsItRuns) {
    PcHarness h;
    ASSERT_TRUE(RunToEnd(h, R"(
        mov al, 0
        out 43h, al
        in al, 40h
        mov ah, al
        in al, 40h
        xchg al, ah
        mov bx, ax
        mov si, 0
    again:
        mov al, 0
        out 43h, al
        in al, 40h
        mov ah, al
        in al, 40h
        xchg al, ah
        cmp ax, bx
        jne moved
        dec si
        jnz again
    moved:
        mov cx, ax
    )"));
    EXPECT_NE(h.pc.cpu.regs.bx, h.pc.cpu.regs.cx);
    EXPECT_NE(h.pc.cpu.regs.bx, 0xFFFF);
}

}  // namespace

namespace {

// The cursor set past the last row, or switched off by its shape, is not
// seen; INT 10h 03 gives the place as it was set.
TEST(PcVideo, CursorOffTheScreenIsHidden) {
    PcHarness h;
    ASSERT_TRUE(RunToEnd(h, "mov ah, 2\nmov bh, 0\nmov dx, 1900h\nint 10h\nmov ah, 3\nint 10h"));
    h.pc.Show();
    EXPECT_EQ(h.pc.cpu.regs.dx, 0x1900);
    EXPECT_FALSE(h.console.screen().cursorVisible());
    ASSERT_TRUE(RunToEnd(h, "mov ah, 2\nmov bh, 0\nmov dx, 0405h\nint 10h"));
    h.pc.Show();
    EXPECT_TRUE(h.console.screen().cursorVisible());
    ASSERT_TRUE(RunToEnd(h, "mov ah, 1\nmov cx, 2000h\nint 10h"));
    h.pc.Show();
    EXPECT_FALSE(h.console.screen().cursorVisible());
    ASSERT_TRUE(RunToEnd(h, "mov ah, 1\nmov cx, 0607h\nint 10h"));
    h.pc.Show();
    EXPECT_TRUE(h.console.screen().cursorVisible());
}

}  // namespace

namespace {

// The prompt takes a program's exit code as 4Dh gives it, so the next
// program's 4Dh finds nothing left: 0000.
TEST(PcServices, ThePromptTakesTheExitCode) {
    PcHarness h;
    h.Put("SEVEN.COM", Nasm("mov ax, 4C07h\nint 21h"));
    h.Put("ASK.COM", Nasm("mov ah, 4Dh\nint 21h\nmov dl, al\nadd dl, '0'\nmov ah, 2\nint 21h\nint 20h"));
    h.pc.ClearScreen();
    h.Command("SEVEN");
    h.Command("ASK");
    EXPECT_EQ(h.Row(h.pc.cursorRow()), "0") << h.Screen();
}

}  // namespace

namespace {

// A console whose keys come only after the PC has waited for them a while.
class SlowKeys : public PcScriptDevice {
public:
    Input ReadKey(int timeoutMs) override {
        if (timeoutMs == kForever) usleep(1'300'000);
        return PcScriptDevice::ReadKey(timeoutMs);
    }
};

// While a program waits for a key, the ticks it misses are counted in the
// BIOS's tick count (the time of day stays true) but do not come after as a
// burst of INT 08h and INT 1Ch: 1Ch keeps the timer's rate.
TEST(PcTimer, TicksMissedInAWaitAreCountedNotBurst) {
    ScratchFolder scratch;
    Drive drive(scratch.drive());
    SlowKeys device;
    Console console(device);
    Pc pc(console, device);
    Dos dos(pc, drive);
    std::vector<std::uint8_t> code = Nasm(R"(
        mov dx, tick
        mov ax, 251Ch
        int 21h                 ; count the INT 1Ch calls
        mov ah, 0
        int 1Ah
        mov si, dx              ; the tick count before
        mov ah, 0
        int 16h                 ; a key, after a wait of 1.3 s
        mov word [calls], 0
        mov bx, 5
    outer:
        mov cx, 0
    inner:
        loop inner
        dec bx
        jnz outer
        mov ah, 0
        int 1Ah
        mov di, dx              ; the tick count after
        mov bp, [calls]         ; INT 1Ch calls since the key
        jmp finish
    tick:
        inc word [cs:calls]
        iret
    calls: dw 0
    finish:
        nop
    )");
    WriteHostFile(scratch.drive() / "T.COM", code);
    device.Type("x");
    LoadedProgram program = dos.LoadProgram("T.COM", "");
    ASSERT_TRUE(program.ok);
    dos.Start(program);
    Breakpoints stops;
    stops.Add(program.prefix, static_cast<std::uint16_t>(0x100 + code.size() - 1));
    ASSERT_EQ(pc.RunGuest(50'000'000, &stops), GuestStop::Breakpoint);
    auto counted = static_cast<std::uint16_t>(pc.cpu.regs.di - pc.cpu.regs.si);
    EXPECT_GE(counted, 20);  // 1.3 s is 23 ticks
    EXPECT_LE(pc.cpu.regs.bp + 15, counted) << "INT 1Ch came " << pc.cpu.regs.bp << " times";
}

}  // namespace

namespace {

// Modes 00 and 01 are 40x25 text: the teletype wraps at 40, INT 10h 0F
// says 40, video memory has 40 cells a row, and each PC column is shown in
// two terminal columns; mode 03 gives 80 columns back.
TEST(PcVideo, FortyColumnModes) {
    PcHarness h;
    std::string forty(40, 'x');
    ASSERT_TRUE(RunToEnd(h, R"(
        mov ax, 0001h
        int 10h
        mov ah, 0Fh
        int 10h
        mov si, ax              ; 40 columns, mode 01
        mov cx, 41
    again:
        mov ax, 0E41h
        int 10h                 ; 41 A's: the last on row 2
        loop again
        mov ax, 0B800h
        mov es, ax
        mov byte [es:80], 'C'   ; row 2, column 1
        mov byte [es:2], 'D'    ; row 1, column 2
        mov ah, 3
        mov bh, 0
        int 10h
        mov di, dx              ; the cursor: row 2, column 2
    )"));
    h.pc.Show();
    EXPECT_EQ(h.pc.cpu.regs.si, 0x2801);
    EXPECT_EQ(h.pc.cpu.regs.di, 0x0101);
    const Screen& screen = h.console.screen();
    EXPECT_EQ(screen.RowCodes(1), "A D A A A A A A A A A A A A A A A A A A A A A A A A A A A A A A A A A A A A A A ");
    EXPECT_EQ(screen.RowCodes(2).substr(0, 4), "C   ");
    EXPECT_EQ(screen.column(), 3);
    EXPECT_EQ(screen.row(), 2);
    ASSERT_TRUE(RunToEnd(h, "mov ax, 0003h\nint 10h\nmov ah, 0Fh\nint 10h\nmov si, ax\nmov ax, 0E42h\nint 10h"));
    h.pc.Show();
    EXPECT_EQ(h.pc.cpu.regs.si, 0x5003);
    EXPECT_EQ(screen.RowCodes(1).substr(0, 3), "B  ");
    EXPECT_EQ(h.pc.Columns(), 80);
}

// A program that ends in a 40-column mode leaves the prompt in mode 03, on
// a clear screen, since the prompt's line editing has 80 columns.
TEST(PcVideo, ThePromptTakesEightyColumnsBack) {
    PcHarness h;
    h.Put("FORTY.COM", Nasm("mov ax, 0000h\nint 10h\nint 20h"));
    h.Command("FORTY");
    EXPECT_EQ(h.pc.Columns(), 80);
    h.Command("VER");
    EXPECT_EQ(h.Row(2), "A>VER") << h.Screen();
}

}  // namespace
