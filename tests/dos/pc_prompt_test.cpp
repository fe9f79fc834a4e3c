// The A> prompt on a scripted console: its commands on the drive folder,
// programs run by name, a break, and EXIT.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/dos/pc_harness.h"

namespace {

using Code = std::vector<std::uint8_t>;

// Types the lines at the prompt, then EXIT; the prompt's status.
int Session(PcHarness& h, const std::string& keys) {
    h.device.Type(keys + "EXIT\r");
    return h.prompt.Run();
}

TEST(PcPrompt, ExitEndsWithZero) {
    PcHarness h;
    EXPECT_EQ(Session(h, ""), 0);
    EXPECT_EQ(h.Row(1), "Practice PC: an 8086 with a small DOS, on drive A:. HELP: commands. F9: course.");
    EXPECT_EQ(h.Row(3), "A>EXIT");
}

TEST(PcPrompt, DirListsTheDrive) {
    PcHarness h;
    h.pc.ClearScreen();
    h.Command("dir *.com");
    EXPECT_TRUE(h.ScreenHas(" Directory of  A:\\")) << h.Screen();
    EXPECT_EQ(h.Row(6).substr(0, 12), "DEBUG    COM");
    EXPECT_EQ(h.Row(8).substr(0, 12), "MIRKA    COM");
    EXPECT_EQ(h.Row(8).substr(12, 10), "        55");
    EXPECT_EQ(h.Row(11).substr(0, 18), "        5 File(s) ") << h.Screen();
    EXPECT_TRUE(h.Row(11).ends_with(" bytes free")) << h.Screen();
    h.Command("DIR NOSUCH");
    EXPECT_TRUE(h.ScreenHas("File not found")) << h.Screen();
}

TEST(PcPrompt, TypeShowsATextFile) {
    PcHarness h;
    h.Put("NOTE.TXT", {'o', 'n', 'e', '\r', '\n', 't', 'w', 'o', '\t', 'x', 0x1A, 'h', 'i', 'd'});
    h.pc.ClearScreen();
    h.Command("type note.txt");
    EXPECT_EQ(h.Row(2), "one");
    EXPECT_EQ(h.Row(3), "two     x");
    EXPECT_FALSE(h.ScreenHas("hid"));
    h.Command("TYPE NONE.TXT");
    EXPECT_TRUE(h.ScreenHas("File not found - NONE.TXT")) << h.Screen();
}

// TYPE and COPY to CON write through the console as DOS does: Ctrl-P typed
// echoes what follows to the printer, and a break ends the command (no
// count of files copied after it).
TEST(PcPrompt, TypeAndCopyToConWriteThroughTheConsole) {
    for (const char* command : {"TYPE NOTE.TXT", "COPY NOTE.TXT CON"}) {
        SCOPED_TRACE(command);
        PcHarness h;
        h.Put("NOTE.TXT", {'n', 'o', 't', 'e', '\t', 'x'});
        h.device.TypeAtPoll("\x10");
        h.pc.ClearScreen();
        h.Command(command);
        EXPECT_EQ(h.Row(2), "note    x") << h.Screen();
        std::vector<std::uint8_t> printed = ReadHostFile(h.scratch.drive() / "PRINTER.TXT");
        EXPECT_NE(std::string(printed.begin(), printed.end()).find("note    x"), std::string::npos);

        PcHarness big;
        big.Put("NOTE.TXT", std::vector<std::uint8_t>(200000, 'b'));
        big.pc.ClearScreen();
        big.device.Break();
        big.Command(command);
        EXPECT_FALSE(big.ScreenHas("File(s) copied")) << big.Screen();
        EXPECT_TRUE(big.pc.BreakPending());
    }
}

TEST(PcPrompt, CopyRenameAndDelete) {
    PcHarness h;
    std::filesystem::path a = h.scratch.drive();
    h.Command("COPY MIRKA.COM CLS.COM");
    EXPECT_EQ(ReadHostFile(a / "CLS.COM"), ReadHostFile(a / "MIRKA.COM"));
    EXPECT_TRUE(h.ScreenHas("        1 File(s) copied"));
    h.Command("COPY CLS.COM CLS.COM");
    EXPECT_TRUE(h.ScreenHas("File cannot be copied onto itself"));
    h.Command("REN CLS.COM BLANK.COM");
    EXPECT_FALSE(std::filesystem::exists(a / "CLS.COM"));
    EXPECT_TRUE(std::filesystem::exists(a / "BLANK.COM"));
    h.Command("REN BLANK.COM MIRKA.COM");  // taken
    EXPECT_TRUE(h.ScreenHas("Duplicate file name or File not found"));
    h.Command("DEL BLANK.COM");
    EXPECT_FALSE(std::filesystem::exists(a / "BLANK.COM"));
    h.Command("COPY MIRKA.COM ..\\MIRKA.COM");
    EXPECT_TRUE(h.ScreenHas("Invalid file name"));
    EXPECT_FALSE(std::filesystem::exists(h.scratch.path() / "MIRKA.COM"));
}

TEST(PcPrompt, DeleteEverythingAsksFirst) {
    PcHarness h;
    h.device.Type("n\r");
    h.Command("DEL *.*");
    EXPECT_TRUE(std::filesystem::exists(h.scratch.drive() / "MIRKA.COM"));
    h.device.Type("y\r");
    h.Command("DEL *.*");
    EXPECT_TRUE(h.drive.List().empty());
}

TEST(PcPrompt, UnknownWordsAndOtherDrives) {
    PcHarness h;
    h.pc.ClearScreen();
    for (const char* line : {"FROB", "QARVEL.TXT", "MIRKA.TXT", "..\\MIRKA"}) {
        h.Command(line);
        EXPECT_EQ(h.Row(h.pc.cursorRow() - 1), std::string(Prompt::kBadCommand)) << line << "\n" << h.Screen();
    }
    h.Command("B:");
    EXPECT_TRUE(h.ScreenHas("Invalid drive specification"));
}

TEST(PcPrompt, VerAndHelp) {
    PcHarness h;
    h.pc.ClearScreen();
    h.Command("ver");
    EXPECT_EQ(h.Row(3), "Practice PC DOS version 3.30");
    // HELP holds after a screenful until a key comes: its first 22 lines,
    // then the rest.
    h.pc.ClearScreen();
    h.device.Type(" ");
    h.Command("HELP");
    int pause = 0;
    for (int row = 1; row <= 25 && !pause; ++row)
        if (h.Row(row) == "Strike a key when ready . . .") pause = row;
    ASSERT_GT(pause, 0) << h.Screen();
    // The 22nd line stands above the pause (the first ones have scrolled on).
    EXPECT_EQ(h.Row(pause - 1), "Editing a line: F1 or RIGHT copies a character of the line before, F3 the") << h.Screen();
    EXPECT_TRUE(h.ScreenHas("  EXIT              leaves the practice PC")) << h.Screen();
    EXPECT_TRUE(h.ScreenHas("A fresh disk: EXIT, then start pc --fresh (the old disk is kept, dated).")) << h.Screen();
    // The keys, each named for what it does.
    EXPECT_TRUE(h.ScreenHas("Ctrl-P turns the printer's echo on and off; F12")) << h.Screen();
    EXPECT_TRUE(h.ScreenHas("stands for SHIFT + PrtSc and prints the screen.")) << h.Screen();
    EXPECT_TRUE(h.ScreenHas("Editing a line: F1 or RIGHT copies a character of the line before, F3 the")) << h.Screen();
    EXPECT_TRUE(h.ScreenHas("F9 shows the course's page read last over the PC, and F9 again (or Q) gives")) << h.Screen();
}

// F9 through the BIOS: scan code 43h, no character, where no course takes
// the key (pc's course takes it before the PC sees it).
TEST(PcPrompt, F9ReachesAProgramAsItsScanCode) {
    PcHarness h;
    // MOV AH,0; INT 16; MOV BX,AX; MOV DL,BH; MOV AH,2; INT 21; MOV DL,BL; ADD DL,30; INT 21; INT 20
    h.Put("F9.COM", {0xB4, 0x00, 0xCD, 0x16, 0x89, 0xC3, 0x88, 0xFA, 0xB4, 0x02, 0xCD, 0x21, 0x88, 0xDA, 0x80,
                     0xC2, 0x30, 0xCD, 0x21, 0xCD, 0x20});
    h.pc.ClearScreen();
    h.device.Type("\x1b[20~");
    h.Command("F9");
    EXPECT_EQ(h.Row(2), "C0") << h.Screen();
}

// A program runs by its name, with or without .COM or .EXE, and gets what
// follows the name as its command tail.
TEST(PcPrompt, ProgramsRunByName) {
    PcHarness h;
    // MOV AH,40; MOV BX,1; MOV CL,[80]; XOR CH,CH; MOV DX,0081; INT 21; INT 20:
    // its own command tail, back on the screen.
    h.Put("SAY.EXE", {0xB4, 0x40, 0xBB, 0x01, 0x00, 0x8A, 0x0E, 0x80, 0x00, 0x30, 0xED, 0xBA, 0x81, 0x00, 0xCD, 0x21,
                       0xCD, 0x20});
    h.pc.ClearScreen();
    h.Command("say  hello there");
    EXPECT_EQ(h.Row(2), "  hello there");
    h.Command("MIRKA.COM");
    EXPECT_EQ(h.Row(1), std::string(80, '\x0B'));
    EXPECT_EQ(h.pc.cursorRow(), 24);
}

TEST(PcPrompt, BreakStopsAProgramAndThePromptGoesOn) {
    PcHarness h;
    h.Put("JMPS.COM", {0xEB, 0xFE});
    h.device.Type("JMPS\r");
    h.device.Break();
    EXPECT_EQ(Session(h, "VER\r"), 0);
    EXPECT_TRUE(h.ScreenHas("A>JMPS")) << h.Screen();
    EXPECT_TRUE(h.ScreenHas("^C")) << h.Screen();
    EXPECT_TRUE(h.ScreenHas("Practice PC DOS version 3.30")) << h.Screen();
}

TEST(PcPrompt, BreakWhileTypingGivesANewPrompt) {
    PcHarness h;
    h.device.Type("DI");
    h.device.Break();
    EXPECT_EQ(Session(h, ""), 0);
    EXPECT_EQ(h.Row(3), "A>DI^C");
    EXPECT_EQ(h.Row(4), "A>EXIT");
}

TEST(PcPrompt, DebugWithoutTheDebugger) {
    PcHarness h;
    h.pc.ClearScreen();
    ASSERT_TRUE(std::filesystem::exists(h.scratch.drive() / "DEBUG.COM"));
    h.Command("DEBUG MIRKA.COM");
    EXPECT_TRUE(h.ScreenHas("DEBUG cannot start")) << h.Screen();
    std::filesystem::remove(h.scratch.drive() / "DEBUG.COM");
    h.Command("DEBUG");
    EXPECT_TRUE(h.ScreenHas(std::string(Prompt::kBadCommand))) << h.Screen();
}

// DEBUG starts what the prompt is given, with the DOS and what followed the
// word; a prompt given nothing runs the drive's DEBUG.COM as a program.
TEST(PcPrompt, DebugStartsWhatThePromptIsGiven) {
    PcHarness h;
    std::vector<std::string> started;
    Prompt prompt(h.dos, [&](Dos& dos, std::string_view tail) {
        EXPECT_EQ(&dos, &h.dos);
        started.emplace_back(tail);
    });
    prompt.Execute("DEBUG  MIRKA.COM ");
    prompt.Execute("debug");
    EXPECT_EQ(started, (std::vector<std::string>{"MIRKA.COM", ""}));

    Prompt bare(h.dos, nullptr);
    h.pc.ClearScreen();
    bare.Execute("DEBUG");
    EXPECT_TRUE(h.ScreenHas("This DEBUG.COM is the practice PC's stand-in")) << h.Screen();
}

}  // namespace

namespace {

// F12, the key beside PrtSc, stands for SHIFT + PrtSc: the screen's 25
// rows, all 80 columns and CR LF after each, go to PRINTER.TXT and the key
// itself is typed nowhere.
TEST(PcPrompt, F12PrintsTheScreen) {
    PcHarness h;
    h.device.Type("VER\r\x1b[24~");
    EXPECT_EQ(Session(h, ""), 0);
    std::vector<std::uint8_t> printed = ReadHostFile(h.scratch.drive() / "PRINTER.TXT");
    std::string text(printed.begin(), printed.end());
    ASSERT_EQ(text.size(), 25u * 82u) << text;
    for (std::size_t row = 0; row < 25; ++row) EXPECT_EQ(text.substr(row * 82 + 80, 2), "\r\n") << row;
    std::string ver = "Practice PC DOS version 3.30";
    EXPECT_EQ(text.substr(text.find(ver), 82), ver + std::string(80 - ver.size(), ' ') + "\r\n");
    EXPECT_NE(text.find("A>" + std::string(78, ' ') + "\r\n"), std::string::npos) << text;
    EXPECT_TRUE(h.ScreenHas("A>EXIT")) << h.Screen();
}

// Ctrl-P turns the printer's echo on and off, as in DOS: while it is on,
// what is typed and what goes to the console goes to the printer too. The
// key is typed nowhere.
TEST(PcPrompt, CtrlPEchoesTheConsoleToThePrinter) {
    PcHarness h;
    EXPECT_EQ(Session(h, "\x10VER\r\x10VER\r"), 0);
    std::vector<std::uint8_t> printed = ReadHostFile(h.scratch.drive() / "PRINTER.TXT");
    std::string text(printed.begin(), printed.end());
    EXPECT_EQ(text.substr(0, 37), "VER\r\n\r\nPractice PC DOS version 3.30\r\n") << text;
    EXPECT_EQ(text.find("Practice PC", 10), std::string::npos) << text;  // off again for the second
    EXPECT_EQ(text.back(), '>') << text;
    EXPECT_TRUE(h.ScreenHas("A>VER")) << h.Screen();
    EXPECT_TRUE(h.ScreenHas("A>EXIT")) << h.Screen();
}

}  // namespace

namespace {

// After a command DOS writes one CR LF, then the prompt: a program that ends
// its output mid-row gets the prompt on the next row, one that ends with CR LF
// a blank row before it.
TEST(PcPrompt, OneLineBreakBeforeThePrompt) {
    PcHarness h;
    // MOV DX,0109; MOV AH,09; INT 21; INT 20; "hi$" / "ho",0D,0A,"$"
    h.Put("MID.COM", {0xBA, 0x09, 0x01, 0xB4, 0x09, 0xCD, 0x21, 0xCD, 0x20, 'h', 'i', '$'});
    h.Put("END.COM", {0xBA, 0x09, 0x01, 0xB4, 0x09, 0xCD, 0x21, 0xCD, 0x20, 'h', 'o', '\r', '\n', '$'});
    EXPECT_EQ(Session(h, "MID\rEND\r"), 0);
    EXPECT_EQ(h.Row(3), "A>MID");
    EXPECT_EQ(h.Row(4), "hi");
    EXPECT_EQ(h.Row(5), "A>END");
    EXPECT_EQ(h.Row(6), "ho");
    EXPECT_EQ(h.Row(7), "");
    EXPECT_EQ(h.Row(8), "A>EXIT") << h.Screen();
}

}  // namespace
