// The course under a hostile terminal: too small, resized, stopped and
// continued, hung up, flooded with keys. It never crashes, hangs or leaves
// the terminal raw.
#include <gtest/gtest.h>
#include <signal.h>

#include <random>
#include <string>

#include "chapters/scripts.h"
#include "tests/support/page_waits.h"
#include "tests/support/pty_program.h"
#include "tests/support/screen_text.h"

namespace {

// Too small at start: a notice with the size; keys typed meanwhile act on
// nothing, and the full screen comes back as soon as the terminal fits.
TEST(TerminalSize, TooSmallShowsANoticeUntilItFits) {
    PtyProgram::Options options;
    options.columns = 60;
    options.rows = 20;
    PtyProgram program(BuiltProgram("chapter01"), options);
    ASSERT_TRUE(ShowsSizeNotice(program, 60, 20));
    program.Type("c\r");  // dropped: the learner cannot see the page
    program.Resize(70, 30);
    ASSERT_TRUE(ShowsSizeNotice(program, 70, 30));
    program.Resize(80, 25);
    ASSERT_TRUE(AtPage(program, chapter01Script(), 1));
    program.Type("q\r");
    EXPECT_EQ(program.WaitExit(), 0);
    EXPECT_TRUE(SameModes(program.modesBefore(), program.ModesNow()));
}

// A larger terminal shows the course at its top left with the rest clear,
// and scrolling a reply moves rows 1 to 25 only.
TEST(TerminalSize, LargerTerminalKeepsTheRestClear) {
    PtyProgram::Options options;
    options.columns = 100;
    options.rows = 40;
    PtyProgram program(BuiltProgram("chapter01"), options);
    ASSERT_TRUE(AtPage(program, chapter01Script(), 1));
    for (int r = 26; r <= 40; ++r) EXPECT_EQ(program.Row(r), "") << "row " << r;
    program.Type("c\r");
    ASSERT_TRUE(AtPage(program, chapter01Script(), 2));
    program.Resize(120, 50);  // a resize repaints in full
    ASSERT_TRUE(AtPage(program, chapter01Script(), 2));
    program.Type("q\r");
    EXPECT_EQ(program.WaitExit(), 0);
    EXPECT_EQ(program.Row(24), "q");
    EXPECT_EQ(program.Row(26), "");
}

// Stopped from outside, the terminal gets its own modes back; continued, the
// program takes raw mode again, repaints, and goes on where it was.
TEST(JobControl, StopRestoresAndContinueRepaints) {
    PtyProgram program(BuiltProgram("chapter01"));
    ASSERT_TRUE(AtPage(program, chapter01Script(), 1));
    program.Type("co");
    ASSERT_TRUE(program.WaitForRow(25, "co"));
    kill(program.pid(), SIGTSTP);
    ASSERT_TRUE(program.WaitStopped());
    EXPECT_TRUE(SameModes(program.modesBefore(), program.ModesNow()));
    program.DrawOnTerminal("\x1b[H\x1b[2J$ fg\r\n");  // the shell's screen meanwhile
    kill(program.pid(), SIGCONT);
    // The whole page comes back, with the line typed so far.
    std::vector<std::string> page1 = ExpectedPage(chapter01Script().pages[0], "");
    page1[24] = "co";
    ASSERT_TRUE(WaitForRows(program, page1, 3, 25));
    EXPECT_FALSE(SameModes(program.modesBefore(), program.ModesNow()));
    program.Type("ntinue\r");
    ASSERT_TRUE(AtPage(program, chapter01Script(), 2));
    program.Type("q\r");
    EXPECT_EQ(program.WaitExit(), 0);
    EXPECT_TRUE(SameModes(program.modesBefore(), program.ModesNow()));
}

// The terminal going away ends the program at once.
TEST(Hangup, TheProgramEndsWhenTheTerminalGoes) {
    PtyProgram program(BuiltProgram("chapter03"));
    ASSERT_TRUE(AtPage(program, chapter03Script(), 1));
    program.HangUp();
    EXPECT_NE(program.WaitExit(), -1);
}

// Thousands of random keys, escape sequences and broken UTF-8, then a paste
// of 100,000 characters: the course goes on, and a clean reply still works.
TEST(Storm, RandomKeysAndAHugePasteLeaveTheCourseWorking) {
    PtyProgram program(BuiltProgram("chapter03"));
    ASSERT_TRUE(AtPage(program, chapter03Script(), 1));
    std::mt19937 random(7);
    const std::string pieces[] = {"\x1b[A", "\x1b[1;5C", "\x1bOP", "\x1b[[B", "\x1b", "\xe2\x99", "\xc3\xa9", "\xff",
                                  "\x80", "\x7f", "\x08", "\x04", "\x06", "\x01", "\x13", "\x1a", "\x1c", "\t",
                                  "\x1b]0;x\x07", "\x1bP", "\xf0\x9f\x98\x80", "a", "Z", " "};
    std::string storm;
    for (int i = 0; i < 5000; ++i) {
        if (random() % 3 == 0) {
            storm += static_cast<char>(random() % 256);
        } else {
            storm += pieces[random() % std::size(pieces)];
        }
    }
    std::string filtered;
    for (char c : storm)
        if (c != '\r' && c != '\n' && c != '\x03') filtered += c;  // no ENTER, no break
    program.Type(filtered);
    program.Type(std::string(100000, 'p'));
    program.Type("\x01");  // Ctrl-A clears the line, whatever it held
    ASSERT_TRUE(program.WaitFor([&] { return program.Row(25).empty() && program.CursorColumn() == 1; },
                                std::chrono::seconds(30)));
    program.Type("c\r");
    ASSERT_TRUE(AtPage(program, chapter03Script(), 2));
    program.Type("q\r");
    EXPECT_EQ(program.WaitExit(), 0);
    EXPECT_TRUE(SameModes(program.modesBefore(), program.ModesNow()));
}

}  // namespace
