// The chapter programs in a real pseudo-terminal: what the learner sees at
// start, at the prompts and after a wrong or empty reply, and that every way
// out (quit, break, a signal, no terminal) ends as it should with the
// terminal's modes unchanged.
#include <gtest/gtest.h>

#include <ostream>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "chapters/scripts.h"
#include "tests/support/page_waits.h"
#include "tests/support/pty_program.h"
#include "tests/support/screen_text.h"

namespace {

using namespace std::chrono_literals;

const std::string kFirstPromptRow = PromptRow(PromptKind::FirstPage);
const std::string kMiddlePromptRow = PromptRow(PromptKind::MiddlePage);
const std::string kLastPromptRow = PromptRow(PromptKind::LastPage);

// The prompt alone at the top left after an invalid reply, cursor on row 2.
bool AtTopLeftPrompt(PtyProgram& program, const std::string& promptRow) {
    std::vector<std::string> rows(25);
    rows[0] = promptRow.substr(promptRow.find_first_not_of(' '));
    return WaitForRows(program, rows, 1, 2);
}

TEST(Chapter01, StartsWithPageOneAndItsPromptAtColumn10) {
    PtyProgram program(BuiltProgram("chapter01"));
    ASSERT_TRUE(AtPage(program, chapter01Script(), 1));
    EXPECT_EQ(program.Row(1), BannerRow());
    EXPECT_EQ(program.Row(2), "");
    EXPECT_EQ(program.Row(24), kFirstPromptRow);
    program.Type("q\r");
    EXPECT_EQ(program.WaitExit(), 0);
}

TEST(Chapter01, ContinueBackAndQuit) {
    PtyProgram program(BuiltProgram("chapter01"));
    ASSERT_TRUE(AtPage(program, chapter01Script(), 1));
    program.Type("c\r");
    ASSERT_TRUE(AtPage(program, chapter01Script(), 2));
    program.Type("continue\r");
    ASSERT_TRUE(AtPage(program, chapter01Script(), 3));
    program.Type("B\r");
    ASSERT_TRUE(AtPage(program, chapter01Script(), 2));
    program.Type("b\r");
    ASSERT_TRUE(AtPage(program, chapter01Script(), 1));
    program.Type("Q\r");
    EXPECT_EQ(program.WaitExit(), 0);
    // The screen stays as the reply's line break left it: scrolled up a row.
    EXPECT_EQ(program.Row(23), kFirstPromptRow);
    EXPECT_EQ(program.Row(24), "Q");
    EXPECT_EQ(program.CursorRow(), 25);
    EXPECT_TRUE(SameModes(program.modesBefore(), program.ModesNow()));
}

TEST(Chapter01, InvalidRepliesWriteThePromptAtTheTopLeft) {
    PtyProgram program(BuiltProgram("chapter01"));
    ASSERT_TRUE(AtPage(program, chapter01Script(), 1));
    program.Type("b\r");  // no going back from the first page
    ASSERT_TRUE(AtTopLeftPrompt(program, kFirstPromptRow));
    program.Type(" q\r");  // a space first is not Q
    ASSERT_TRUE(AtTopLeftPrompt(program, kFirstPromptRow));
    program.Type("c\r");
    ASSERT_TRUE(AtPage(program, chapter01Script(), 2));
    program.Type("x\r");
    ASSERT_TRUE(AtTopLeftPrompt(program, kMiddlePromptRow));
    program.Type("b\r");
    ASSERT_TRUE(AtPage(program, chapter01Script(), 1));
    program.Type("c\rc\rc\r");
    ASSERT_TRUE(AtPage(program, chapter01Script(), 4));
    program.Type("c\r");  // nothing after the last page
    ASSERT_TRUE(AtTopLeftPrompt(program, kLastPromptRow));
    program.Type("q\r");
    EXPECT_EQ(program.WaitExit(), 0);
    EXPECT_EQ(program.Row(1), kLastPromptRow.substr(4));
    EXPECT_EQ(program.Row(2), "q");
    EXPECT_EQ(program.CursorRow(), 3);
}

TEST(Chapter01, EmptyReplyDropsTheNextLineAndCountsAsInvalid) {
    PtyProgram program(BuiltProgram("chapter01"));
    ASSERT_TRUE(AtPage(program, chapter01Script(), 1));
    program.Type("\r");
    ASSERT_TRUE(program.WaitFor([&] { return program.Row(23) == kFirstPromptRow && program.CursorRow() == 25; }));
    program.Type("c\r");  // read and dropped: the error path runs
    ASSERT_TRUE(AtTopLeftPrompt(program, kFirstPromptRow));
    program.Type("q\r");
    EXPECT_EQ(program.WaitExit(), 0);
}

// Chapter 3's quiz on page 7: an empty answer costs one more line, except on
// item 4, whose answer is read as a whole line; Q as an answer does not quit.
TEST(Chapter03, QuizAnswersEmptyOrQuitAreNotJudged) {
    PtyProgram program(BuiltProgram("chapter03"));
    ASSERT_TRUE(AtPage(program, chapter03Script(), 1));
    program.Type("c\rc\rc\rc\rc\rc\r");
    const Page& page = chapter03Script().pages[6];
    auto quizRow = [&](int n) {
        int row = 3, seen = 0;
        for (const BodyItem& item : page.items) {
            if (std::holds_alternative<QuizItem>(item) && ++seen == n) return row;
            row += std::holds_alternative<QuizItem>(item) ? 2 : 1;
        }
        return -1;
    };
    auto question = [&](int n) {
        int seen = 0;
        for (const BodyItem& item : page.items)
            if (const auto* quiz = std::get_if<QuizItem>(&item); quiz && ++seen == n) return quiz;
        return static_cast<const QuizItem*>(nullptr);
    };
    int row1 = quizRow(1);
    ASSERT_TRUE(program.WaitForCursor(static_cast<int>(question(1)->questionLines[0].size()) + 1, row1));
    program.Type("\r");  // empty: one more line is read and dropped
    ASSERT_TRUE(program.WaitForCursor(1, row1 + 1));
    program.Type("Q\r");
    ASSERT_TRUE(program.WaitForRow(row1 + 2, std::string(question(1)->feedbackLine)));
    EXPECT_EQ(program.Row(row1 + 1), "Q");
    // Everything below moves down one row.
    int row2 = quizRow(2) + 1;
    ASSERT_TRUE(program.WaitForCursor(static_cast<int>(question(2)->questionLines[0].size()) + 1, row2));
    program.Type("q\r");
    ASSERT_TRUE(program.WaitForRow(row2 + 1, std::string(question(2)->feedbackLine)));
    int row3 = quizRow(3) + 1;
    ASSERT_TRUE(program.WaitForCursor(static_cast<int>(question(3)->questionLines[0].size()) + 1, row3));
    program.Type("F\r");
    int row4 = quizRow(4) + 1;
    ASSERT_TRUE(program.WaitForCursor(static_cast<int>(question(4)->questionLines[0].size()) + 1, row4));
    program.Type("\r");  // the line-only item: its feedback follows at once
    ASSERT_TRUE(program.WaitForRow(row4 + 1, std::string(question(4)->feedbackLine)));
    ASSERT_TRUE(program.WaitForRow(24, kLastPromptRow));
    program.Type("q\r");
    EXPECT_EQ(program.WaitExit(), 0);
}

struct BreakCase {
    const char* name;
    bool bySignal;  // kill(SIGINT) rather than the interrupt key
};

// Test names and messages show a case by what it is.
[[maybe_unused]] void PrintTo(const BreakCase& c, std::ostream* out) { *out << c.name; }

class Break : public testing::TestWithParam<BreakCase> {};

// A break at a prompt, with keys typed ahead: they are discarded, "^C" and a
// line break are written, and the program ends with 255.
TEST_P(Break, EndsWith255AndRestoresTheTerminal) {
    PtyProgram program(BuiltProgram("chapter03"));
    ASSERT_TRUE(AtPage(program, chapter03Script(), 1));
    program.Type("con");
    ASSERT_TRUE(program.WaitForCursor(4, 25));
    if (GetParam().bySignal) {
        kill(program.pid(), SIGINT);
    } else {
        program.Type("\x03");
    }
    EXPECT_EQ(program.WaitExit(), 255);
    EXPECT_FALSE(program.Signaled());
    EXPECT_EQ(program.Row(24), "con^C");
    EXPECT_EQ(program.CursorColumn(), 1);
    EXPECT_EQ(program.CursorRow(), 25);
    EXPECT_TRUE(SameModes(program.modesBefore(), program.ModesNow()));
}

INSTANTIATE_TEST_SUITE_P(Ways, Break,
                         testing::Values(BreakCase{"InterruptKey", false}, BreakCase{"InterruptSignal", true}),
                         [](const testing::TestParamInfo<BreakCase>& param) { return std::string(param.param.name); });

TEST(Chapter03, BreakDuringAQuizQuestion) {
    PtyProgram program(BuiltProgram("chapter03"));
    ASSERT_TRUE(AtPage(program, chapter03Script(), 1));
    program.Type("c\rc\rc\rc\rc\rc\r");
    ASSERT_TRUE(program.WaitFor([&] { return program.Row(3).size() > 0 && program.CursorRow() < 24; }));
    program.Type("\x03");
    EXPECT_EQ(program.WaitExit(), 255);
    EXPECT_TRUE(SameModes(program.modesBefore(), program.ModesNow()));
}

// The keyboard and screen are the terminal itself: with stdin from /dev/null
// and stdout to a file the course runs the same, and the file stays empty.
TEST(Chapter01, RedirectedStandardInputAndOutputChangeNothing) {
    std::string out = testing::TempDir() + "chapter01_stdout.txt";
    PtyProgram::Options options;
    options.stdinFromDevNull = true;
    options.stdoutToFile = out;
    PtyProgram program(BuiltProgram("chapter01"), options);
    ASSERT_TRUE(AtPage(program, chapter01Script(), 1));
    program.Type("c\r");
    ASSERT_TRUE(AtPage(program, chapter01Script(), 2));
    program.Type("q\r");
    EXPECT_EQ(program.WaitExit(), 0);
    struct stat info {};
    ASSERT_EQ(stat(out.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 0);
}

TEST(Chapter01, WithoutATerminalOneLineOnStderrAndStatus1) {
    PtyProgram::Options options;
    options.noTerminal = true;
    PtyProgram program(BuiltProgram("chapter01"), options);
    EXPECT_EQ(program.WaitExit(), 1);
    std::string err = program.stderrText();
    EXPECT_NE(err.find("terminal"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST(Chapter01, DumbTerminalIsRefusedWithAMessage) {
    PtyProgram::Options options;
    options.term = "dumb";
    PtyProgram program(BuiltProgram("chapter01"), options);
    EXPECT_EQ(program.WaitExit(), 1);
    EXPECT_NE(program.stderrText().find("TERM=dumb"), std::string::npos);
    EXPECT_TRUE(SameModes(program.modesBefore(), program.ModesNow()));
}

// Ctrl-Z, Ctrl-\ and Ctrl-S reach the program as keys: no stop, no quit, and
// flow control is off, so typing goes on.
TEST(Chapter01, SuspendQuitAndFlowControlKeysAreJustKeys) {
    PtyProgram program(BuiltProgram("chapter01"));
    ASSERT_TRUE(AtPage(program, chapter01Script(), 1));
    program.Type("ab\x1a\x1c\x13" "c");
    ASSERT_TRUE(program.WaitForRow(25, "ac"));
    program.Type("\x7f\x7fq\r");
    EXPECT_EQ(program.WaitExit(), 0);
}

}  // namespace
