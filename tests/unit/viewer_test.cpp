// The viewer on a console whose keys come from a script: each step's 25 rows
// and cursor, for the banner, the prompts, the error path, empty replies,
// quiz items and page changes.
#include <gtest/gtest.h>

#include <ostream>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/scripted_device.h"
#include "tests/support/screen_text.h"
#include "viewer/chapter_viewer.h"

namespace {

using namespace script;

const ChapterScript kScript{{
    {PromptKind::FirstPage, {Text("First page"), Blank, Text(":"), Text("   indented line  ")}},
    {PromptKind::MiddlePage,
     {Text("Quiz.  Please answer \"T\" or \"F\""), Blank, Quiz("1.  One-line question?  ", "The correct answer is TRUE."),
      Blank, Quiz("2.  A question on two lines,", "    this one?  ", "The correct answer is FALSE.  Because."),
      LineOnlyQuiz("3.  Whole line?   ", "FALSE.  The amount in BX stays the same.")}},
    {PromptKind::LastPage, {Text("Last page")}},
}};

const std::string kFirstPrompt(PromptText(PromptKind::FirstPage));
const std::string kMiddlePrompt(PromptText(PromptKind::MiddlePage));
const std::string kLastPrompt(PromptText(PromptKind::LastPage));

std::string Trim(std::string_view s) { return Visible(s); }

std::string Banner() {
    return std::string(34, '\x0B') + " TORVA " + std::string(34, '\x0B');
}

class Viewer : public testing::Test {
protected:
    std::optional<ScriptedDevice> scripted;
    std::optional<Console> running;

    // Runs the chapter from its start until it quits (returning its status),
    // or until the keys run out (returning -1) with the screen as it then
    // stands. Each run starts afresh, on a new console.
    int Run(std::string_view keys, int breakAfter = -1) {
        running.reset();
        scripted.emplace();
        running.emplace(*scripted);
        scripted->Type(keys);
        if (breakAfter >= 0) scripted->BreakAfter(breakAfter);
        try {
            return RunChapter(*running, kScript);
        } catch (const OutOfKeys&) {
            return -1;
        }
    }
    Console& console() {
        if (!running) Run("");
        return *running;
    }
    std::string Row(int row) { return Trim(console().screen().RowCodes(row)); }
    // Rows as text: every row given, and the rest blank.
    void ExpectRows(const std::vector<std::pair<int, std::string>>& rows) {
        for (int r = 1; r <= 25; ++r) {
            std::string want;
            for (const auto& [row, text] : rows)
                if (row == r) want = text;
            EXPECT_EQ(Row(r), Trim(want)) << "row " << r;
        }
    }
    void ExpectCursor(int column, int row) {
        EXPECT_EQ(console().screen().column(), column);
        EXPECT_EQ(console().screen().row(), row);
    }
};

TEST_F(Viewer, BannerRowIsExactAndLeavesTheCursorOnRow3) {
    running.emplace(scripted.emplace());
    DrawBanner(*running);
    std::string row1 = console().screen().RowCodes(1);
    EXPECT_EQ(row1, Banner() + "     ");
    EXPECT_EQ(Row(2), "");
    ExpectCursor(1, 3);
}

TEST_F(Viewer, FirstPageWaitsWithItsPromptOnRow24Column10) {
    EXPECT_EQ(Run(""), -1);
    ExpectRows({{1, Banner()}, {3, "First page"}, {5, ":"}, {6, "   indented line"}, {24, "         " + kFirstPrompt}});
    EXPECT_EQ(console().screen().RowCodes(6).substr(0, 18), "   indented line  ");
    ExpectCursor(1, 25);
}

TEST_F(Viewer, QuitEndsWithZeroLeavingTheScrolledPage) {
    EXPECT_EQ(Run("q\r"), 0);
    ExpectRows({{2, "First page"}, {4, ":"}, {5, "   indented line"}, {23, "         " + kFirstPrompt}, {24, "q"}});
    ExpectCursor(1, 25);
}

TEST_F(Viewer, ContinueAndBackDrawWholePages) {
    const std::string toPage2 = "C\rt\rf\r\r";  // the quiz answers t, f, and an empty line
    EXPECT_EQ(Run(toPage2), -1);
    EXPECT_EQ(Row(3), "Quiz.  Please answer \"T\" or \"F\"");
    EXPECT_EQ(Row(24), "    " + kMiddlePrompt);
    EXPECT_EQ(Run(toPage2 + "c\r"), -1);
    ExpectRows({{1, Banner()}, {3, "Last page"}, {24, "    " + kLastPrompt}});
    EXPECT_EQ(Run(toPage2 + "c\rb\rx\rx\r\r"), -1);
    EXPECT_EQ(Row(24), "    " + kMiddlePrompt);
    EXPECT_EQ(Run(toPage2 + "c\rb\rx\rx\r\rB\r"), -1);
    ExpectRows({{1, Banner()}, {3, "First page"}, {5, ":"}, {6, "   indented line"}, {24, "         " + kFirstPrompt}});
}

// An invalid reply: the error line, a cleared screen, and the prompt at the
// top left with the cursor on row 2; the page is not drawn again.
struct InvalidCase {
    const char* name;
    std::string keys;
};

// Test names and messages show a case by what it is.
[[maybe_unused]] void PrintTo(const InvalidCase& c, std::ostream* out) { *out << c.name; }

class InvalidReply : public Viewer, public testing::WithParamInterface<InvalidCase> {};

TEST_P(InvalidReply, ClearsAndWritesThePromptAtTheTopLeft) {
    EXPECT_EQ(Run(GetParam().keys), -1);
    ExpectRows({{1, kFirstPrompt}});
    ExpectCursor(1, 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, InvalidReply,
                         testing::Values(InvalidCase{"BackOnTheFirstPage", "b\r"}, InvalidCase{"OtherLetter", "x\r"},
                                         InvalidCase{"Digit", "1\r"}, InvalidCase{"SpaceThenQ", " q\r"},
                                         InvalidCase{"EmptyThenC", "\rc\r"}, InvalidCase{"EmptyThenQ", "\rq\r"},
                                         InvalidCase{"TwoInARow", "x\rz\r"}),
                         [](const testing::TestParamInfo<InvalidCase>& param) { return std::string(param.param.name); });

TEST_F(Viewer, EmptyReplyWaitsSilentlyForOneMoreLine) {
    EXPECT_EQ(Run("\r"), -1);
    EXPECT_EQ(Row(23), Trim("         " + kFirstPrompt));  // scrolled once, by the empty line's ENTER
    EXPECT_EQ(Row(24), "");
    ExpectCursor(1, 25);
}

TEST_F(Viewer, AfterAnInvalidReplyTheNextReplyIsTypedOnRow2) {
    EXPECT_EQ(Run("x\rcontinue\r"), -1);
    EXPECT_EQ(Row(3), "Quiz.  Please answer \"T\" or \"F\"");  // page 2 drawn in full
    EXPECT_EQ(Run("x\rcontinue\rt\rt\rt\rq\r"), 0);
}

TEST_F(Viewer, QuitAfterAnInvalidReplyLeavesPromptOnRow1) {
    EXPECT_EQ(Run("x\rq\r"), 0);
    ExpectRows({{1, kFirstPrompt}, {2, "q"}});
    ExpectCursor(1, 3);
}

TEST_F(Viewer, ContinueOnTheLastPageIsInvalid) {
    EXPECT_EQ(Run("c\rt\rt\rt\rc\rc\r"), -1);
    ExpectRows({{1, kLastPrompt}});
    EXPECT_EQ(Run("c\rt\rt\rt\rc\rc\rb\r"), -1);
    EXPECT_EQ(Row(24), "");  // the quiz of page 2 waits again
}

TEST_F(Viewer, QuizAnswersAreNeverJudged) {
    EXPECT_EQ(Run("c\rQ\rsome whole sentence\r\r"), -1);
    ExpectRows({{1, Banner()},
                {3, "Quiz.  Please answer \"T\" or \"F\""},
                {5, "1.  One-line question?  Q"},
                {6, "The correct answer is TRUE."},
                {8, "2.  A question on two lines,"},
                {9, "    this one?  some whole sentence"},
                {10, "The correct answer is FALSE.  Because."},
                {11, "3.  Whole line?"},
                {12, "FALSE.  The amount in BX stays the same."},
                {24, "    " + kMiddlePrompt}});
    ExpectCursor(1, 25);
}

TEST_F(Viewer, EmptyAnswerCostsOneMoreLineExceptOnTheLineOnlyItem) {
    EXPECT_EQ(Run("c\r\rdropped\rt\rt\r"), -1);
    EXPECT_EQ(Row(5), "1.  One-line question?");
    EXPECT_EQ(Row(6), "dropped");
    EXPECT_EQ(Row(7), "The correct answer is TRUE.");
    EXPECT_EQ(Row(13), "FALSE.  The amount in BX stays the same.");

    EXPECT_EQ(Run("c\rt\rt\r\r"), -1);  // the line-only item takes its empty answer at once
    EXPECT_EQ(Row(11), "3.  Whole line?");
    EXPECT_EQ(Row(12), "FALSE.  The amount in BX stays the same.");
    EXPECT_EQ(Row(24), "    " + kMiddlePrompt);
}

TEST_F(Viewer, AQuizPageAsksItsQuestionsAgainOnEveryVisit) {
    EXPECT_EQ(Run("c\rt\rt\rt\rc\rb\r"), -1);
    EXPECT_EQ(Row(5), "1.  One-line question?");
    EXPECT_EQ(Row(6), "");
    ExpectCursor(25, 5);
}

// A long answer wraps at column 80 and pushes the rest down a row; the
// prompt still goes on row 24 over what stands there.
TEST_F(Viewer, LongAnswerMovesTheFeedbackDownARow) {
    EXPECT_EQ(Run("c\r" + std::string(60, 'a') + "\rt\rt\r"), -1);
    EXPECT_EQ(Row(5), "1.  One-line question?  " + std::string(56, 'a'));
    EXPECT_EQ(Row(6), "aaaa");
    EXPECT_EQ(Row(7), "The correct answer is TRUE.");
}

TEST_F(Viewer, BreakAtAPromptWritesCaretCAndEndsWith255) {
    try {
        Run("x\r", 1);
        FAIL() << "the break did not end the program";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.status, 255);
    }
    EXPECT_TRUE(scripted->discarded);
    EXPECT_EQ(Row(25), "");
    EXPECT_EQ(Row(24), "^C");
    ExpectCursor(1, 25);
}

TEST_F(Viewer, BreakAtAQuizQuestionEndsWith255) {
    try {
        Run("c\rtr", 4);
        FAIL() << "the break did not end the program";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.status, 255);
    }
    EXPECT_EQ(Row(5), "1.  One-line question?  t^C");  // the key read with the break goes too
    ExpectCursor(1, 6);
}

}  // namespace

namespace {

// What the script builders cannot catch stops a debug build at once: a cell
// off the screen, a quiz item without a question, a script without pages.
TEST(Guards, OffTheScreenAndEmptyScriptsStopADebugBuild) {
#ifdef NDEBUG
    GTEST_SKIP() << "asserts are compiled out of this build";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Screen screen;
    EXPECT_DEATH(screen.cell(0, 1), "");
    EXPECT_DEATH(screen.cell(81, 1), "");
    EXPECT_DEATH(screen.cell(1, 26), "");
    ScriptedDevice device;
    Console console(device);
    EXPECT_DEATH(RunChapter(console, ChapterScript{}), "");
    ChapterScript noQuestion{{Page{PromptKind::FirstPage, {QuizItem{}}}}};
    EXPECT_DEATH(DrawPage(console, noQuestion.pages[0]), "");
#endif
}

}  // namespace
