// The terminal layer under what a learner's terminal can do to it: every
// signal that ends a program, a stack overflow, a storm of resizes, a
// terminal too small, ESC typed fast, a locale without UTF-8, a terminal that
// draws glyphs two columns wide, and a program that polls for keys.
#include <gtest/gtest.h>

#include <ostream>
#include <signal.h>

#include <string>
#include <vector>

#include "chapters/scripts.h"
#include "console/render.h"
#include "tests/support/page_waits.h"
#include "tests/support/pty_program.h"
#include "tests/support/screen_text.h"

namespace {

std::string Probe() { return BuiltProgram("tests/terminal_probe"); }

PtyProgram::Options Size(int columns, int rows) {
    PtyProgram::Options options;
    options.columns = columns;
    options.rows = rows;
    return options;
}

// After the program has gone, the terminal behaves as a shell expects: its
// modes are the ones it had, a line longer than the terminal wraps, and a line
// feed on the bottom row scrolls the whole terminal (the terminal has more
// rows than the course's 25, so a scroll region left behind would show).
void ExpectTheTerminalWorksAfterExit(PtyProgram& program, int columns, int rows) {
    EXPECT_TRUE(SameModes(program.modesBefore(), program.ModesNow()));
    program.DrawOnTerminal("\x1b[" + std::to_string(rows) + ";1H" + std::string(static_cast<std::size_t>(columns) + 5, 'w'));
    program.DrawOnTerminal("\n");
    EXPECT_EQ(program.Row(rows - 2), std::string(static_cast<std::size_t>(columns), 'w')) << "no wrap or no scroll";
    EXPECT_EQ(program.Row(rows - 1), "wwwww");
    EXPECT_EQ(program.Row(rows), "");
}

// --- Every signal whose default action ends the process.

// Every signal from 1 to the last real-time one, but those whose default
// action does not end the process (stop, continue, or nothing), SIGKILL and
// SIGSTOP, which no program can catch, SIGINT, which is the break, and the
// two that the C library keeps for itself below the real-time range.
std::vector<int> EndingSignals() {
    std::vector<int> signals;
    for (int sig = 1; sig <= SIGRTMAX; ++sig) {
        switch (sig) {
            case SIGKILL: case SIGSTOP: case SIGTSTP: case SIGTTIN: case SIGTTOU:
            case SIGCHLD: case SIGCONT: case SIGURG: case SIGWINCH: case SIGINT:
                continue;
            default:
                break;
        }
        if (sig > 31 && sig < SIGRTMIN) continue;
        signals.push_back(sig);
    }
    return signals;
}

class EndingSignal : public testing::TestWithParam<int> {};

TEST_P(EndingSignal, RestoresTheTerminalThenEndsBySignal) {
    PtyProgram program(BuiltProgram("chapter01"), Size(90, 30));
    ASSERT_TRUE(AtPage(program, chapter01Script(), 1));
    kill(program.pid(), GetParam());
    ASSERT_NE(program.WaitExit(), -1);
    EXPECT_TRUE(program.Signaled());
    EXPECT_EQ(program.Signal(), GetParam());
    ExpectTheTerminalWorksAfterExit(program, 90, 30);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, testing::ValuesIn(EndingSignals()),
                         [](const testing::TestParamInfo<int>& param) {
                             const char* name = sigabbrev_np(param.param);
                             return name ? std::string(name) : "RT" + std::to_string(param.param - SIGRTMIN);
                         });

// A quit and a break go out by the same restore.
TEST(EndingSignals, AQuitAndABreakLeaveAWorkingTerminalToo) {
    for (const char* keys : {"q\r", "\x03"}) {
        PtyProgram program(BuiltProgram("chapter01"), Size(90, 30));
        ASSERT_TRUE(AtPage(program, chapter01Script(), 1));
        program.Type(keys);
        EXPECT_EQ(program.WaitExit(), keys[0] == 'q' ? 0 : 255);
        ExpectTheTerminalWorksAfterExit(program, 90, 30);
    }
}

// A signal ignored when the program started (as nohup does for SIGHUP)
// stays ignored.
TEST(EndingSignals, OnesIgnoredAtStartStayIgnored) {
    PtyProgram::Options options;
    options.ignoredSignals = {SIGHUP, SIGUSR1, SIGPIPE};
    PtyProgram program(BuiltProgram("chapter01"), options);
    ASSERT_TRUE(AtPage(program, chapter01Script(), 1));
    for (int sig : options.ignoredSignals) kill(program.pid(), sig);
    program.Type("x");
    ASSERT_TRUE(program.WaitForRow(25, "x"));
    program.Type("\x7fq\r");
    EXPECT_EQ(program.WaitExit(), 0);
}

// A stack overflow leaves no stack for a handler: the crash handlers run on
// a stack of their own, restore the terminal, and the program dies of it.
TEST(EndingSignals, AStackOverflowRestoresTheTerminal) {
    PtyProgram::Options options = Size(90, 30);
    options.arguments = {"overflow"};
    PtyProgram program(Probe(), options);
    ASSERT_TRUE(program.WaitForRow(1, "ready"));
    program.Type("x");
    ASSERT_NE(program.WaitExit(), -1);
    EXPECT_TRUE(program.Signaled());
    EXPECT_EQ(program.Signal(), SIGSEGV);
    ExpectTheTerminalWorksAfterExit(program, 90, 30);
}

// A signal that comes while a frame is being written waits for its end: the
// terminal shows one whole frame, never the start of one over another. The
// frames are larger than a pty takes at once, so they go out in pieces.
TEST(EndingSignals, ASignalNeverCutsAFrame) {
    for (int sig : {SIGTERM, SIGUSR1, SIGTSTP}) {
        PtyProgram::Options options;
        options.arguments = {"frames"};
        PtyProgram program(Probe(), options);
        ASSERT_TRUE(program.WaitForRow(1, std::string(80 * 0, ' ') + Glyphs(std::string(80, '\x0B'))));
        program.Pump(20);
        kill(program.pid(), sig);
        if (sig == SIGTSTP) {
            ASSERT_TRUE(program.WaitStopped());
        } else {
            ASSERT_NE(program.WaitExit(), -1);
        }
        program.Pump(20);
        std::string first = program.Row(1);
        ASSERT_TRUE(first == Glyphs(std::string(80, '\x0B')) || first == Glyphs(std::string(80, '\x0C'))) << first;
        for (int r = 2; r <= 24; ++r) EXPECT_EQ(program.Row(r), first) << "signal " << sig << ", row " << r;
        EXPECT_TRUE(SameModes(program.modesBefore(), program.ModesNow()));
        if (sig == SIGTSTP) kill(program.pid(), SIGKILL);
    }
}

// --- Wakeups.

// Storms of resizes of the same size, each one ending at another moment:
// every signal is one event, none is stranded between the pipe and a flag,
// and after each storm the program still reads keys.
TEST(Wakeups, StormsOfResizesLeaveTheProgramReadingKeys) {
    PtyProgram program(BuiltProgram("chapter01"));
    ASSERT_TRUE(AtPage(program, chapter01Script(), 1));
    std::string typed;
    for (int storm = 0; storm < 300; ++storm) {
        for (int i = 0; i < 1 + storm % 37; ++i) kill(program.pid(), SIGWINCH);
        if (storm % 5 == 0) kill(program.pid(), SIGCONT);
        std::string key = storm % 2 ? "\x7f" : "x";
        typed = storm % 2 ? "" : "x";
        program.Type(key);
        ASSERT_TRUE(program.WaitFor([&] { return program.Row(25) == typed; }, std::chrono::seconds(3)))
            << "storm " << storm;
    }
    program.Type("q\r");
    EXPECT_EQ(program.WaitExit(), 0);
}

// A program that must not wait polls: its count goes on while no key comes,
// and a key typed is there at the next poll.
TEST(Wakeups, APollForAKeyNeverWaits) {
    PtyProgram::Options options;
    options.arguments = {"poll"};
    PtyProgram program(Probe(), options);
    ASSERT_TRUE(program.WaitFor([&] { return program.Row(1).rfind("polls ", 0) == 0; }));
    std::string before = program.Row(1);
    ASSERT_TRUE(program.WaitFor([&] { return program.Row(1) != before; }));
    ASSERT_TRUE(program.WaitForRow(2, "key -"));
    program.Type("k");
    ASSERT_TRUE(program.WaitForRow(2, "key k"));
    program.Type("\x1bz");  // ESC and a letter: the ESC is a key of its own, and never holds up the letter
    ASSERT_TRUE(program.WaitForRow(2, "key z"));
    program.Type("q");
    EXPECT_EQ(program.WaitExit(), 0);
}

// A wait with a time limit ends when the time is up, or at once when a key
// comes; a lone ESC is the ESC key once its own wait has passed, even while
// the caller's waits are shorter.
TEST(Wakeups, AWaitWithATimeLimit) {
    PtyProgram::Options options;
    options.arguments = {"timed"};
    PtyProgram program(Probe(), options);
    ASSERT_TRUE(program.WaitFor([&] { return program.Row(1).rfind("timeouts ", 0) == 0; }));
    std::string before = program.Row(1);
    ASSERT_TRUE(program.WaitFor([&] { return program.Row(1) != before; }));
    program.Type("k");
    ASSERT_TRUE(program.WaitForRow(2, "key k"));
    program.Type("\x1b");
    ASSERT_TRUE(program.WaitForRow(2, "key ESC"));
    program.Type("\x1b[B" "m");
    ASSERT_TRUE(program.WaitForRow(2, "key m"));
    program.Type("q");
    EXPECT_EQ(program.WaitExit(), 0);
}

// --- A terminal too small.

// The notice reads whole at any size down to 20x5, after a shrink too (when
// autowrap was off for the course's screen).
class Notice : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(Notice, ReadsWholeAndSaysWhatToDo) {
    auto [columns, rows] = GetParam();
    {
        PtyProgram program(BuiltProgram("chapter01"), Size(columns, rows));
        ASSERT_TRUE(ShowsSizeNotice(program, columns, rows));
        kill(program.pid(), SIGTERM);
        program.WaitExit();
    }
    PtyProgram program(BuiltProgram("chapter01"));
    ASSERT_TRUE(AtPage(program, chapter01Script(), 1));
    program.Resize(columns, rows);
    ASSERT_TRUE(ShowsSizeNotice(program, columns, rows));
    std::string text;
    for (int r = 1; r <= rows; ++r) text += program.Row(r) + " ";
    EXPECT_NE(text.find("80x25"), std::string::npos) << text;
    EXPECT_NE(text.find("Ctrl-C"), std::string::npos) << text;
    EXPECT_NE(text.find("leave"), std::string::npos) << text;
    program.Resize(80, 25);
    ASSERT_TRUE(AtPage(program, chapter01Script(), 1));
    program.Type("q\r");
    EXPECT_EQ(program.WaitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Notice,
                         testing::Values(std::pair{20, 5}, std::pair{24, 6}, std::pair{40, 10}, std::pair{60, 20},
                                         std::pair{79, 25}, std::pair{80, 24}, std::pair{200, 12}),
                         [](const testing::TestParamInfo<std::pair<int, int>>& param) {
                             return std::to_string(param.param.first) + "x" + std::to_string(param.param.second);
                         });

// A break at the notice is a break: "^C" below the notice, status 255, and
// the cursor left below it all for the shell.
struct BreakAtNotice {
    const char* program;
    int columns;
    int rows;
    bool bySignal;
};

// Test names and messages show a case by what it is.
[[maybe_unused]] void PrintTo(const BreakAtNotice& c, std::ostream* out) { *out << c.program << " " << c.columns << "x" << c.rows << (c.bySignal ? " by a signal" : " by the key"); }

class NoticeBreak : public testing::TestWithParam<BreakAtNotice> {};

TEST_P(NoticeBreak, EndsWith255AndLeavesTheCursorBelow) {
    const BreakAtNotice& c = GetParam();
    PtyProgram program(BuiltProgram(c.program), Size(c.columns, c.rows));
    ASSERT_TRUE(ShowsSizeNotice(program, c.columns, c.rows));
    if (c.bySignal) {
        kill(program.pid(), SIGINT);
    } else {
        program.Type("\x03");
    }
    EXPECT_EQ(program.WaitExit(), 255);
    std::vector<std::string> lines = SizeNoticeLines(c.columns, c.rows, "Ctrl-C");
    int caret = 0;
    for (int r = 1; r <= c.rows; ++r)
        if (program.Row(r) == "^C") caret = r;
    ASSERT_GT(caret, 1) << program.Screen();
    EXPECT_EQ(program.Row(caret - 1), lines.back());
    EXPECT_EQ(program.CursorColumn(), 1);
    EXPECT_EQ(program.CursorRow(), caret + 1);
    EXPECT_TRUE(SameModes(program.modesBefore(), program.ModesNow()));
}

INSTANTIATE_TEST_SUITE_P(Programs, NoticeBreak,
                         testing::Values(BreakAtNotice{"chapter01", 60, 20, false}, BreakAtNotice{"chapter01", 20, 5, true},
                                         BreakAtNotice{"kelmo", 60, 20, false}, BreakAtNotice{"rastu", 20, 5, false},
                                         BreakAtNotice{"vondi", 40, 10, true}),
                         [](const testing::TestParamInfo<BreakAtNotice>& param) {
                             return std::string(param.param.program) + "_" + std::to_string(param.param.columns) + "x" +
                                    std::to_string(param.param.rows) + (param.param.bySignal ? "_Signal" : "_Key");
                         });

// Ending any other way while the notice shows leaves the cursor below it too.
TEST(NoticeEnd, ASignalAtTheNoticeLeavesTheCursorBelowIt) {
    PtyProgram program(BuiltProgram("chapter01"), Size(60, 20));
    ASSERT_TRUE(ShowsSizeNotice(program, 60, 20));
    kill(program.pid(), SIGTERM);
    ASSERT_NE(program.WaitExit(), -1);
    EXPECT_EQ(program.CursorColumn(), 1);
    EXPECT_EQ(program.CursorRow(), static_cast<int>(SizeNoticeLines(60, 20, "Ctrl-C").size()) + 1);
}

// --- ESC.

// ESC alone is the ESC key once its wait has passed (it erases the line);
// ESC then a letter in one read, as a multiplexer sends them, is ESC and the
// letter.
TEST(Escape, LoneEscapeAfterItsWaitAndEscapeThenALetter) {
    PtyProgram program(BuiltProgram("chapter01"));
    ASSERT_TRUE(AtPage(program, chapter01Script(), 1));
    program.Type("ab");
    ASSERT_TRUE(program.WaitForRow(25, "ab"));
    program.Type("\x1b");
    ASSERT_TRUE(program.WaitFor([&] { return program.Row(25).empty() && program.CursorColumn() == 1; }));
    program.Type("xy");
    ASSERT_TRUE(program.WaitForRow(25, "xy"));
    program.Type("\x1b" "abc");
    ASSERT_TRUE(program.WaitForRow(25, "abc"));
    program.Type("\x1b[A\x1bOP");  // a cursor key and a function key: nothing
    program.Type("d");
    ASSERT_TRUE(program.WaitForRow(25, "abcd"));
    program.Type("\x1b" "c\r");
    ASSERT_TRUE(AtPage(program, chapter01Script(), 2));
    program.Type("q\r");
    EXPECT_EQ(program.WaitExit(), 0);
}

// --- Character set and width.

std::string StandInBanner() { return std::string(34, '#') + " TORVA " + std::string(34, '#'); }

// In a locale without UTF-8 the glyphs come as ASCII stand-ins of one column
// each, so the banner and the samples keep their shape; typing works as ever.
TEST(CharacterSet, ALocaleWithoutUtf8GetsAsciiStandIns) {
    PtyProgram::Options options;
    options.locale = "C";
    PtyProgram program(BuiltProgram("chapter01"), options);
    std::vector<std::string> page = ExpectedPage(chapter01Script().pages[0], "");
    page[0] = StandInBanner();
    ASSERT_TRUE(WaitForRows(program, page, 1, 25));
    EXPECT_EQ(program.cursorRequests(), 0);  // no probe: no glyph outside ASCII is written
    program.Type("\xc3\xa9x");  // UTF-8 bytes are no characters here
    ASSERT_TRUE(program.WaitForRow(25, "x"));
    program.Type("\x7f" "c\r");
    std::vector<std::string> page2 = ExpectedPage(chapter01Script().pages[1], "");
    page2[0] = StandInBanner();
    ASSERT_TRUE(WaitForRows(program, page2, 1, 25));
    program.Type("q\r");
    EXPECT_EQ(program.WaitExit(), 0);
}

TEST(CharacterSet, SamplesKeepTheirShapeInStandIns) {
    struct Case {
        const char* program;
        char standIn;
    };
    for (const Case& c : {Case{"kelmo", '+'}, Case{"vondi", '&'}}) {
        PtyProgram::Options options;
        options.locale = "POSIX";
        PtyProgram program(BuiltProgram(c.program), options);
        ASSERT_NE(program.WaitExit(), -1);
        EXPECT_EQ(program.WaitExit(), 0);
        for (int r = 1; r <= 23; ++r) EXPECT_EQ(program.Row(r), std::string(80, c.standIn)) << c.program << " row " << r;
        EXPECT_EQ(program.Row(24), "");
    }
}

// A terminal that draws the male sign two columns wide would stretch the
// banner: the probe at start finds it out, and the screen comes again in
// stand-ins. A terminal that does not answer keeps the glyphs.
TEST(CharacterSet, AWideGlyphFallsBackToStandIns) {
    PtyProgram::Options options;
    options.cursorReports = PtyProgram::Options::Reports::WideGlyphs;
    PtyProgram program(BuiltProgram("chapter01"), options);
    std::vector<std::string> page = ExpectedPage(chapter01Script().pages[0], "");
    page[0] = StandInBanner();
    ASSERT_TRUE(WaitForRows(program, page, 1, 25));
    EXPECT_EQ(program.cursorRequests(), 1);
    program.Type("q\r");
    EXPECT_EQ(program.WaitExit(), 0);
}

TEST(CharacterSet, NoAnswerToTheProbeKeepsTheGlyphs) {
    PtyProgram::Options options;
    options.cursorReports = PtyProgram::Options::Reports::None;
    PtyProgram program(BuiltProgram("chapter01"), options);
    ASSERT_TRUE(AtPage(program, chapter01Script(), 1));
    program.Type("q\r");
    EXPECT_EQ(program.WaitExit(), 0);
    EXPECT_EQ(program.cursorRequests(), 1);
    PtyProgram sample(BuiltProgram("vondi"), options);
    EXPECT_EQ(sample.WaitExit(), 0);
    EXPECT_EQ(sample.Row(1), Glyphs(std::string(80, '\x0C')));
}

}  // namespace
