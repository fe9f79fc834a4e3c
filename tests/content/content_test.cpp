// Walks every chapter script: pages and prompts, the row each body ends on,
// line lengths and characters, the rows the course quotes exactly, and every
// quiz item's fixed fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "tests/content/expect.h"
#include "tests/support/built_chapters.h"

namespace {

std::vector<ChapterExpect>& Registry() {
    static std::vector<ChapterExpect> chapters;
    return chapters;
}

}  // namespace

bool RegisterChapter(ChapterExpect expect) {
    Registry().push_back(std::move(expect));
    return true;
}

const std::vector<ChapterExpect>& RegisteredChapters() {
    std::sort(Registry().begin(), Registry().end(),
              [](const ChapterExpect& a, const ChapterExpect& b) { return a.program < b.program; });
    return Registry();
}

namespace {

class ChapterContent : public testing::TestWithParam<ChapterExpect> {};

std::string Where(int page, int row) {
    std::ostringstream out;
    out << "page " << page << " row " << row;
    return out.str();
}

TEST_P(ChapterContent, PagesAndPromptKinds) {
    const ChapterExpect& expect = GetParam();
    const auto& pages = expect.script->pages;
    ASSERT_EQ(pages.size(), expect.lastBodyRows.size());
    ASSERT_EQ(pages.size(), expect.program == "chapter01" ? 4u : 7u);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        PromptKind want = i == 0                  ? PromptKind::FirstPage
                          : i + 1 == pages.size() ? PromptKind::LastPage
                                                  : PromptKind::MiddlePage;
        EXPECT_EQ(pages[i].promptKind, want) << "page " << i + 1;
    }
}

TEST_P(ChapterContent, EveryBodyEndsOnItsRow) {
    const ChapterExpect& expect = GetParam();
    const auto& pages = expect.script->pages;
    for (std::size_t i = 0; i < pages.size() && i < expect.lastBodyRows.size(); ++i) {
        int last = 2 + static_cast<int>(BodyRows(pages[i]).size());
        EXPECT_EQ(last, expect.lastBodyRows[i]) << "page " << i + 1;
        EXPECT_LE(last, 23) << "page " << i + 1;
    }
}

TEST_P(ChapterContent, QuotedRowsStandExactly) {
    const ChapterExpect& expect = GetParam();
    for (const QuotedRow& quoted : expect.rows) {
        ASSERT_LE(quoted.page, static_cast<int>(expect.script->pages.size()));
        auto rows = BodyRows(expect.script->pages[static_cast<std::size_t>(quoted.page - 1)]);
        int index = quoted.row - 3;
        ASSERT_GE(index, 0) << Where(quoted.page, quoted.row);
        ASSERT_LT(index, static_cast<int>(rows.size())) << Where(quoted.page, quoted.row);
        EXPECT_EQ(rows[static_cast<std::size_t>(index)], quoted.text) << Where(quoted.page, quoted.row);
    }
}

// Course text is printable ASCII; a row that holds any other code must be one
// the chapter quotes exactly (the two glyph rows of the course).
TEST_P(ChapterContent, LinesFitAndHoldPrintableText) {
    const ChapterExpect& expect = GetParam();
    std::set<std::pair<int, int>> quoted;
    for (const QuotedRow& q : expect.rows) quoted.insert({q.page, q.row});
    for (std::size_t p = 0; p < expect.script->pages.size(); ++p) {
        int page = static_cast<int>(p) + 1;
        int row = 3;
        for (const BodyItem& item : expect.script->pages[p].items) {
            auto check = [&](std::string_view line, std::size_t limit) {
                EXPECT_LE(line.size(), limit) << Where(page, row);
                bool printable = std::all_of(line.begin(), line.end(),
                                             [](char c) { return c >= 32 && c <= 126; });
                EXPECT_TRUE(printable || quoted.count({page, row})) << Where(page, row);
                ++row;
            };
            if (const auto* text = std::get_if<TextLine>(&item)) {
                EXPECT_FALSE(text->text.empty()) << Where(page, row);
                check(text->text, kMaxTextLine);
            } else if (std::holds_alternative<BlankLine>(item)) {
                ++row;
            } else {
                const auto& quiz = std::get<QuizItem>(item);
                for (std::string_view line : quiz.questionLines) check(line, kMaxQuestionLine);
                check(quiz.feedbackLine, 63);
            }
        }
    }
}

TEST_P(ChapterContent, QuizItemsCarryTheirFixedFields) {
    const ChapterExpect& expect = GetParam();
    std::vector<std::pair<int, int>> found;  // page, row of each quiz item
    std::vector<const QuizItem*> items;
    for (std::size_t p = 0; p < expect.script->pages.size(); ++p) {
        for (const PlacedItem& placed : PlaceItems(expect.script->pages[p])) {
            if (const auto* quiz = std::get_if<QuizItem>(placed.item)) {
                found.push_back({static_cast<int>(p) + 1, placed.row});
                items.push_back(quiz);
            }
        }
    }
    ASSERT_EQ(items.size(), expect.quiz.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const QuizExpect& want = expect.quiz[i];
        const QuizItem& item = *items[i];
        std::string where = Where(want.page, want.row);
        EXPECT_EQ(found[i].first, want.page) << where;
        EXPECT_EQ(found[i].second, want.row) << where;
        ASSERT_EQ(static_cast<int>(item.questionLines.size()), want.lines) << where;
        // The prefix is the number with its exact spacing: the question's
        // own words follow it at once.
        EXPECT_EQ(item.questionLines[0].substr(0, want.prefix.size()), want.prefix) << where;
        EXPECT_NE(item.questionLines[0].substr(want.prefix.size(), 1), " ") << where;
        std::string_view last = item.questionLines[item.questionLines.size() - 1];
        std::size_t end = last.find_last_not_of(' ');
        ASSERT_NE(end, std::string_view::npos) << where;
        EXPECT_EQ(static_cast<int>(last.size() - end - 1), want.trailingSpaces) << where;
        EXPECT_EQ(item.feedbackLine, want.feedback) << where;
        EXPECT_EQ(item.lineOnly, want.lineOnly) << where;
        if (want.lines == 2) {
            EXPECT_EQ(item.questionLines[1].find_first_not_of(' ') > 0, true) << where << ": indented";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Course, ChapterContent, testing::ValuesIn(RegisteredChapters()),
                         [](const testing::TestParamInfo<ChapterExpect>& param) {
                             return std::string(param.param.program);
                         });

// Every chapter program the build makes has its expectations here.
TEST(CourseContent, EveryBuiltChapterIsChecked) {
    std::vector<std::string> want;
    for (const BuiltChapter& chapter : BuiltChapters()) want.emplace_back(chapter.program);
    std::vector<std::string> have;
    for (const ChapterExpect& e : RegisteredChapters()) have.emplace_back(e.program);
    EXPECT_EQ(have, want);
}

}  // namespace
