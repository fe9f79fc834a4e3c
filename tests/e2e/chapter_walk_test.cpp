// Every built chapter walked end to end in a pseudo-terminal, as a learner
// would: each page in turn with every quiz question answered, back one page
// from the last and on again, then Q. Each page is checked row by row against
// its script.
#include <gtest/gtest.h>

#include "tests/support/built_chapters.h"
#include "tests/support/page_waits.h"
#include "tests/support/pty_program.h"
#include "tests/support/screen_text.h"

namespace {

// Draws one page: answers each quiz question with "T" once the cursor waits
// after it, then checks every row and the prompt.
void WalkPage(PtyProgram& program, const Page& page) {
    for (const PlacedItem& placed : PlaceItems(page)) {
        if (const auto* quiz = std::get_if<QuizItem>(placed.item)) {
            int row = placed.row + static_cast<int>(quiz->questionLines.size()) - 1;
            std::string_view last = quiz->questionLines[quiz->questionLines.size() - 1];
            ASSERT_TRUE(program.WaitForCursor(static_cast<int>(last.size()) + 1, row));
            ASSERT_EQ(program.Row(row), Visible(Glyphs(last)));
            program.Type("T\r");
        }
    }
    if (AtPage(program, page)) return;
    std::vector<std::string> want = ExpectedPage(page, "T");
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(program.Row(r), want[static_cast<std::size_t>(r - 1)]) << "row " << r;
    ADD_FAILURE() << "the page did not come as its script draws it";
}

class ChapterWalk : public testing::TestWithParam<BuiltChapter> {};

TEST_P(ChapterWalk, EveryPageInTurnThenBackAndOnThenQuit) {
    const ChapterScript& script = *GetParam().script;
    PtyProgram program(BuiltProgram(std::string(GetParam().program)));
    std::size_t last = script.pages.size() - 1;
    for (std::size_t p = 0; p <= last; ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        WalkPage(program, script.pages[p]);
        if (HasFailure()) return;
        if (p < last) program.Type("c\r");
    }
    program.Type("b\r");
    WalkPage(program, script.pages[last - 1]);
    program.Type("c\r");
    WalkPage(program, script.pages[last]);
    program.Type("q\r");
    EXPECT_EQ(program.WaitExit(), 0);
    EXPECT_TRUE(SameModes(program.modesBefore(), program.ModesNow()));
}

INSTANTIATE_TEST_SUITE_P(Course, ChapterWalk, testing::ValuesIn(BuiltChapters()),
                         [](const testing::TestParamInfo<BuiltChapter>& param) {
                             return std::string(param.param.program);
                         });

}  // namespace
