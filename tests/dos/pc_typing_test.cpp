// Keys typed while a program runs, as the BIOS and DOS give them to it: a
// key that comes while a program polls with INT 16h 01, keys typed ahead
// while it computes and read after, the buffer's fifteen keys, and DOS's
// looks without a wait (0Bh, 06h with DL FF, 0Ch).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/dos/nasm.h"
#include "tests/dos/pc_harness.h"

namespace {

bool RunCode(PcHarness& h, const std::string& source) { return h.RunToLast(Nasm(source + "\nnop")); }

bool ZeroFlag(std::uint16_t flags) { return flags & flag::ZF; }

// INT 16h 01 says whether a key is there (ZF clear, AX its word) and leaves
// it in the buffer; 00 takes it; 01 then finds none (ZF set). A key that
// comes while the program polls is found at a later poll.
TEST(PcTyping, PollThenReadAKeyThatComesMidLoop) {
    PcHarness h;
    h.device.TypeAfter(5000, "k");
    ASSERT_TRUE(RunCode(h, R"(
        xor si, si
    poll:
        inc si                  ; the polls made
        mov ah, 01h
        int 16h
        jz poll
        mov bx, ax              ; the word 01 saw
        mov ah, 01h
        int 16h                 ; again: still there
        pushf
        pop bp
        mov ah, 00h
        int 16h
        mov cx, ax              ; the word 00 took
        mov ah, 01h
        int 16h                 ; none left
        pushf
        pop di
    )"));
    const Registers& r = h.pc.cpu.regs;
    EXPECT_GT(r.si, 100) << "the key came before the program polled";
    EXPECT_EQ(r.bx, 0x256B);  // K's scan code, 'k'
    EXPECT_FALSE(ZeroFlag(r.bp));
    EXPECT_EQ(r.cx, 0x256B);
    EXPECT_TRUE(ZeroFlag(r.di));
    EXPECT_EQ(h.device.left(), 0u);
}

// Keys typed while a program computes (and looks at no key) wait in the
// BIOS's buffer at 0040:001E, its head at 001A and tail at 001C; INT 16h 00
// then gives them in the order typed, and 02 the shift state of the last
// one to come (Ctrl, bit 2).
TEST(PcTyping, KeysTypedAheadWaitInTheBuffer) {
    PcHarness h;
    h.device.TypeAfter(1000, "ab\x01");
    ASSERT_TRUE(RunCode(h, R"(
        mov ax, 40h
        mov es, ax
        mov dx, [es:6Ch]
        add dx, 3               ; three ticks of computing: 165 ms
    work:
        mov cx, 100
    inner:
        loop inner
        cmp [es:6Ch], dx
        jne work
        mov bp, [es:1Ch]
        sub bp, [es:1Ah]        ; the bytes of keys waiting, before any read
        mov ah, 02h
        int 16h
        mov di, ax
        mov ah, 00h
        int 16h
        mov bx, ax
        mov ah, 00h
        int 16h
        mov cx, ax
        mov ah, 00h
        int 16h
        mov dx, ax
        mov ah, 01h
        int 16h
        pushf
        pop si
    )"));
    const Registers& r = h.pc.cpu.regs;
    EXPECT_EQ(r.bp, 6) << "three keys of two bytes";
    EXPECT_EQ(r.di & 0xFF, 0x04);
    EXPECT_EQ(r.bx, 0x1E61);
    EXPECT_EQ(r.cx, 0x3062);
    EXPECT_EQ(r.dx, 0x1E01);
    EXPECT_TRUE(ZeroFlag(r.si));
}

// The buffer holds fifteen keys (its sixteen words, one always free): keys
// typed ahead past them are lost, as on a PC.
TEST(PcTyping, TheBufferHoldsFifteenKeys) {
    PcHarness h;
    h.device.TypeAfter(1000, "abcdefghijklmnopqrst");
    ASSERT_TRUE(RunCode(h, R"(
        mov ax, 40h
        mov es, ax
        mov dx, [es:6Ch]
        add dx, 3
    work:
        cmp [es:6Ch], dx
        jne work
        push ds
        pop es
        mov di, text
    read:
        mov ah, 01h
        int 16h
        jz done
        mov ah, 00h
        int 16h
        stosb
        jmp read
    done:
        mov bx, di
        sub bx, text
        jmp finish
    text: times 32 db 0
    finish:
    )"));
    EXPECT_EQ(h.pc.cpu.regs.bx, 15);
    std::string text;
    const Registers& r = h.pc.cpu.regs;
    for (std::uint16_t i = 15; i > 0; --i) text += static_cast<char>(h.pc.memory.Read8(r.cs, static_cast<std::uint16_t>(r.di - i)));
    EXPECT_EQ(text, "abcdefghijklmno");
    EXPECT_EQ(h.device.left(), 0u) << "the keys past fifteen were taken and lost";
}

// A program that waits with INT 16h 00 takes the key typed next, whenever
// it comes; what it read before is gone from the buffer.
TEST(PcTyping, ReadWaitsForTheNextKey) {
    PcHarness h;
    h.device.TypeAtPoll("x");
    h.device.Type("\x1b[A");
    ASSERT_TRUE(RunCode(h, R"(
        mov ah, 00h
        int 16h
        mov bx, ax
        mov ah, 00h
        int 16h                 ; waits: UP, typed at the wait
        mov cx, ax
    )"));
    EXPECT_EQ(h.pc.cpu.regs.bx, 0x2D78);
    EXPECT_EQ(h.pc.cpu.regs.cx, 0x4800);
}

// INT 21h 0Bh says whether a character is ready (AL FF) or not (AL 00),
// taking none; 06h with DL FF takes one if there is one (ZF clear, AL the
// character) and does not wait (ZF set, AL 00), without echo; an extended
// key comes as 00, then its scan code.
TEST(PcTyping, DosLooksWithoutAWait) {
    PcHarness h;
    h.pc.ClearScreen();
    h.device.TypeAfter(5000, "z\x1bOP");
    ASSERT_TRUE(RunCode(h, R"(
        mov ah, 0Bh
        int 21h
        mov bl, al              ; none yet: 00
        mov ah, 06h
        mov dl, 0FFh
        int 21h
        pushf
        pop si                  ; none: ZF set
        mov bh, al
    look:
        mov ah, 0Bh
        int 21h
        cmp al, 0
        je look
        mov cl, al              ; FF
        mov ah, 0Bh
        int 21h
        mov ch, al              ; still FF: 0Bh took nothing
        mov ah, 06h
        mov dl, 0FFh
        int 21h
        pushf
        pop di
        mov dl, al              ; 'z'
        push dx
        mov ah, 06h
        mov dl, 0FFh
        int 21h
        mov dh, al              ; 00: F1 follows
        mov ah, 06h
        mov dl, 0FFh
        int 21h
        mov bp, ax              ; 3Bh, its scan code
        pop ax
        mov dl, al
    )"));
    const Registers& r = h.pc.cpu.regs;
    EXPECT_EQ(r.bl(), 0x00);
    EXPECT_EQ(r.bh(), 0x00);
    EXPECT_TRUE(ZeroFlag(r.si));
    EXPECT_EQ(r.cl(), 0xFF);
    EXPECT_EQ(r.ch(), 0xFF);
    EXPECT_FALSE(ZeroFlag(r.di));
    EXPECT_EQ(r.dl(), 'z');
    EXPECT_EQ(r.dh(), 0x00);
    EXPECT_EQ(r.bp & 0xFF, 0x3B);
    EXPECT_EQ(h.Row(1), "") << "06h does not echo";
}

// INT 21h 0Ch empties the keyboard's buffer, then does the input function
// in AL: the keys typed ahead are gone, and 01 waits for one typed after.
TEST(PcTyping, FlushThenReadDropsTheKeysTypedAhead) {
    PcHarness h;
    h.pc.ClearScreen();
    h.device.TypeAtPoll("old");
    h.device.Type("n");
    ASSERT_TRUE(RunCode(h, R"(
        mov ah, 01h
        int 16h
        pushf
        pop si                  ; the keys typed ahead are there
        mov ax, 0C01h
        int 21h
        mov bl, al
    )"));
    EXPECT_FALSE(ZeroFlag(h.pc.cpu.regs.si));
    EXPECT_EQ(h.pc.cpu.regs.bl(), 'n');
    EXPECT_EQ(h.Row(1), "n") << "01 echoes";
}

// Ctrl-P typed while a program writes through DOS turns the printer's echo
// on: what DOS writes after it goes to the printer too; the key is taken.
TEST(PcTyping, CtrlPTypedDuringOutputEchoesToThePrinter) {
    PcHarness h;
    h.pc.ClearScreen();
    h.device.TypeAtPoll("\x10");
    ASSERT_TRUE(RunCode(h, R"(
        mov ah, 09h
        mov dx, text
        int 21h
        mov ah, 01h
        int 16h
        pushf
        pop si
        jmp done
    text: db 'echo$'
    done:
    )"));
    EXPECT_TRUE(h.pc.printerEcho());
    EXPECT_TRUE(ZeroFlag(h.pc.cpu.regs.si)) << "Ctrl-P is not left for the program";
    std::vector<std::uint8_t> printed = ReadHostFile(h.scratch.drive() / "PRINTER.TXT");
    EXPECT_EQ(std::string(printed.begin(), printed.end()), "echo");
    EXPECT_EQ(h.Row(1), "echo");
}

// A character written through INT 21h 02 or 06 that finds Ctrl-S or Ctrl-P
// first in the buffer acts on it, though no look at the terminal is due: the
// program puts the key there itself, just after a character that looked.
struct WrittenCharacter {
    const char* what;
    const char* function;  // 02h or 06h
};

[[maybe_unused]] void PrintTo(const WrittenCharacter& c, std::ostream* out) { *out << c.what; }

class PcConsoleKeys : public testing::TestWithParam<WrittenCharacter> {
protected:
    // 'a', then `word` into the buffer as the BIOS puts a key there, then 'b'
    // and 'c', each through the function of the case.
    std::string Program(const char* word) const {
        std::string put = std::string("        mov ah, ") + GetParam().function + "\n        int 21h\n";
        return "        mov dl, 'a'\n" + put + R"(
        push ds
        mov ax, 40h
        mov ds, ax
        mov bx, [1Ch]
        mov word [bx], )" + word + R"(
        add bx, 2
        cmp bx, 3Eh
        jb stored
        mov bx, 1Eh
    stored:
        mov [1Ch], bx
        pop ds
        mov dl, 'b'
)" + put + "        mov dl, 'c'\n" + put;
    }
};

TEST_P(PcConsoleKeys, CtrlPFirstInTheBufferEchoesWhatFollows) {
    PcHarness h;
    h.pc.ClearScreen();
    ASSERT_TRUE(RunCode(h, Program("1910h")));
    EXPECT_TRUE(h.pc.printerEcho());
    std::vector<std::uint8_t> printed = ReadHostFile(h.scratch.drive() / "PRINTER.TXT");
    EXPECT_EQ(std::string(printed.begin(), printed.end()), "bc");
    EXPECT_FALSE(h.pc.KeyReady()) << "Ctrl-P is not left for the program";
    EXPECT_EQ(h.Row(1), "abc");
}

TEST_P(PcConsoleKeys, CtrlSFirstInTheBufferHoldsUntilTheNextKey) {
    PcHarness h;
    h.pc.ClearScreen();
    h.device.Type("x");
    ASSERT_TRUE(RunCode(h, Program("1F13h")));
    EXPECT_EQ(h.device.left(), 0u) << "the output went on without a key";
    EXPECT_FALSE(h.pc.KeyReady()) << "Ctrl-S and the key after it are taken";
    EXPECT_EQ(h.Row(1), "abc");
}

// With the printer's echo on, every character written goes to the printer,
// the ones between two looks at the terminal as well.
TEST_P(PcConsoleKeys, ThePrintersEchoTakesEveryCharacter) {
    PcHarness h;
    h.pc.ClearScreen();
    h.pc.SetPrinterEcho(true);
    std::string put = std::string("    mov ah, ") + GetParam().function + "\n    int 21h\n";
    std::string source;
    for (char c : std::string_view("echo")) source += std::string("    mov dl, '") + c + "'\n" + put;
    ASSERT_TRUE(RunCode(h, source));
    std::vector<std::uint8_t> printed = ReadHostFile(h.scratch.drive() / "PRINTER.TXT");
    EXPECT_EQ(std::string(printed.begin(), printed.end()), "echo");
    EXPECT_EQ(h.Row(1), "echo");
}

INSTANTIATE_TEST_SUITE_P(Dos, PcConsoleKeys,
                         testing::Values(WrittenCharacter{"CharacterOutput", "02h"},
                                         WrittenCharacter{"DirectOutput", "06h"}),
                         [](const testing::TestParamInfo<WrittenCharacter>& param) {
                             return std::string(param.param.what);
                         });

// A program that writes nonsense over the buffer's head and tail finds no
// key there, and the buffer works again for the keys typed after.
TEST(PcTyping, ABufferWithNonsensePointersStartsAgainEmpty) {
    PcHarness h;
    h.device.TypeAfter(20000, "w");
    ASSERT_TRUE(RunCode(h, R"(
        mov ax, 40h
        mov es, ax
        mov word [es:1Ah], 1234h
        mov word [es:1Ch], 0002h
        mov ah, 01h
        int 16h
        pushf
        pop si                  ; no key
        mov bx, [es:1Ah]
        mov cx, [es:1Ch]
    poll:
        mov ah, 01h
        int 16h
        jz poll
        mov ah, 00h
        int 16h
    )"));
    const Registers& r = h.pc.cpu.regs;
    EXPECT_TRUE(ZeroFlag(r.si));
    EXPECT_EQ(r.bx, 0x1E);
    EXPECT_EQ(r.cx, 0x1E);
    EXPECT_EQ(r.ax, 0x1177);
    // Head and tail the same, but outside the buffer: a key that comes goes
    // into the buffer, not over the BIOS's data there.
    h.device.TypeAfter(20000, "v");
    ASSERT_TRUE(RunCode(h, R"(
        mov ax, 40h
        mov es, ax
        mov word [es:1Ah], 0002h
        mov word [es:1Ch], 0002h
        mov word [es:02h], 0ABCDh
    poll:
        mov ah, 01h
        int 16h
        jz poll
        mov ah, 00h
        int 16h
        mov bx, [es:02h]
    )"));
    EXPECT_EQ(r.ax, 0x2F76);
    EXPECT_EQ(r.bx, 0xABCD);
}

// The line INT 21h 0Ah reads is echoed as the teletype writes: into video
// memory at the PC's cursor, in the columns of the mode (40 here), each
// character keeping the colour of its cell; BACKSPACE takes one back.
TEST(PcTyping, BufferedInputEchoesIntoVideoMemory) {
    PcHarness h;
    h.device.Type("HELLQ\bO\r");
    ASSERT_TRUE(RunCode(h, R"(
        mov ax, 0001h           ; 40 columns, colour
        int 10h
        mov ah, 02h
        xor bh, bh
        mov dx, 0403h           ; row 4, column 3
        int 10h
        mov ax, 0920h           ; row 4 blue on yellow from column 3 on
        mov bx, 001Eh
        mov cx, 30
        int 10h
        mov dx, buffer
        mov ah, 0Ah
        int 21h
        jmp done
    buffer: db 20, 0
        times 21 db 0
    done:
    )"));
    const Memory& m = h.pc.memory;
    std::string echoed;
    for (int column = 3; column < 9; ++column) {
        std::uint16_t at = static_cast<std::uint16_t>((4 * 40 + column) * 2);
        echoed += static_cast<char>(m.Read8(Pc::kVideo, at));
        EXPECT_EQ(m.Read8(Pc::kVideo, static_cast<std::uint16_t>(at + 1)), 0x1E) << "column " << column;
    }
    EXPECT_EQ(echoed, "HELLO ");
    // ENTER echoes the carriage return alone: the cursor at the row's start.
    EXPECT_EQ(m.Read16(Pc::kBiosData, 0x50), 0x0400);
}

}  // namespace
