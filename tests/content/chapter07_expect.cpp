// What chapter 7 must show: its layout, the dialogues it quotes, two hex tables
// whose every cell follows its rule, the walk-through items and the quiz.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "chapters/scripts.h"
#include "tests/content/expect.h"
#include "tests/content/debugger_output.h"

namespace {

constexpr std::string_view kHeader =
    "   X   0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F";

const bool registered = RegisterChapter({
    "chapter07", &chapter07Script(),
    {21, 22, 22, 22, 21, 21, 21},
    {
        // Page 1: step 6
        {1, 7, ""},
        {1, 8, "You did step 6 in chapter 6, with:"},
        {1, 9, "-E 3840"},
        {1, 10, ""},
        {1, 12, ""},
        {1, 13, "115E:3840  73.     5E.     20."},
        {1, 14, ""},
        // Page 2: step 7, the check, and MIRKA.COM
        {2, 3, "Step 7 followed:"},
        {2, 4, "-W     (and press ENTER)."},

        {2, 5, ""},
        {2, 8, ""},
        {2, 9, "To hear the beep again, type:"},
        {2, 10, "-Q"},
        {2, 11, "A>DEBUG"},
        {2, 12, "-X  (the error message now comes with a beep)"},
        {2, 13, ""},
        {2, 16, "A>DEBUG MIRKA.COM"},
        {2, 17, "R CX"},
        {2, 18, "CX 0037"},
        {2, 19, ":"},
        {2, 20, "-S 0100 L 37 0B"},
        {2, 21, "115E:0127"},
        {2, 22, "E 0127"},
        // Page 3: the dialogue ends
        {3, 3, "115E:0127  0B.0C"},
        {3, 4, "G"},
        {3, 5, ""},
        // Page 5: the multiplication table
        {5, 3, "                          HEX MULTIPLICATION TABLE"},
        {5, 4, ""},
        {5, 5, kHeader},
        {5, 6, "   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0"},
        {5, 21, "   F   0   F  1E  2D  3C  4B  5A  69  78  87  96  A5  B4  C3  D2  E1"},
        // Page 6: the addition table
        {6, 3, "                            HEX ADDITION TABLE"},
        {6, 4, ""},
        {6, 5, kHeader},
        {6, 6, "   0   0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F"},
        {6, 21, "   F   F  10  11  12  13  14  15  16  17  18  19  1A  1B  1C  1D  1E"},
        // Page 7: the quiz heading
        {7, 3, "QUIZ.  Please answer each question T(rue) or F(alse):"},
        {7, 4, ""},
    },
    {
        {7, 5, "1.  ", 1, 3, "The correct answer is TRUE."},
        {7, 8, "2.  ", 1, 2, "The correct answer is TRUE."},
        {7, 11, "3.  ", 1, 2, "The correct answer is FALSE.  Space Bar ahead, minus sign back."},
        {7, 14, "4.  ", 1, 2, "Correct answer is FALSE.  1E is correct but is decimal 30."},
        {7, 17, "5.  ", 1, 2, "The correct answer is TRUE."},
        {7, 20, "6.  ", 1, 3, "The correct answer is TRUE."},
    },
});

std::vector<std::string> RowsOf(int page) {
    return BodyRows(chapter07Script().pages.at(static_cast<std::size_t>(page - 1)));
}

// One table row as the rule makes it: seventeen fields of four characters,
// right-aligned upper-case hex without leading zeros.
std::string RuleRow(unsigned r, const std::function<unsigned(unsigned, unsigned)>& op) {
    std::string row;
    char field[8];
    std::snprintf(field, sizeof field, "%4X", r);
    row += field;
    for (unsigned c = 0; c < 16; ++c) {
        std::snprintf(field, sizeof field, "%4X", op(r, c));
        row += field;
    }
    return row;
}

struct TableCase {
    int page;
    const char* name;
    std::function<unsigned(unsigned, unsigned)> op;
};

// Test names and messages show a case by what it is.
[[maybe_unused]] void PrintTo(const TableCase& c, std::ostream* out) { *out << c.name; }

class Chapter07Tables : public testing::TestWithParam<TableCase> {};

TEST_P(Chapter07Tables, EveryCellFollowsItsRule) {
    const TableCase& table = GetParam();
    auto rows = RowsOf(table.page);
    ASSERT_EQ(rows.size(), 19u);
    EXPECT_EQ(rows[2], kHeader);
    for (unsigned r = 0; r < 16; ++r) {
        const std::string& row = rows[3 + r];
        EXPECT_EQ(row.size(), 68u) << "row " << r;
        EXPECT_EQ(row, RuleRow(r, table.op)) << "row for digit " << r;
    }
}

TEST_P(Chapter07Tables, NoCellHasMoreThanTwoDigits) {
    auto rows = RowsOf(GetParam().page);
    ASSERT_EQ(rows.size(), 19u);
    for (std::size_t r = 3; r < rows.size(); ++r) {
        for (std::size_t f = 0; f < 17; ++f) {
            std::string cell = rows[r].substr(4 * f, 4);
            EXPECT_EQ(cell.substr(0, 2), "  ") << "row " << r << " field " << f;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Course, Chapter07Tables,
    testing::Values(TableCase{5, "multiplication", [](unsigned r, unsigned c) { return r * c; }},
                    TableCase{6, "addition", [](unsigned r, unsigned c) { return r + c; }}),
    [](const testing::TestParamInfo<TableCase>& param) { return std::string(param.param.name); });

// The rule row itself must reproduce the rows the course quotes.
TEST(Chapter07TableRule, MatchesTheTellingRows) {
    EXPECT_EQ(RuleRow(15, [](unsigned r, unsigned c) { return r * c; }),
              "   F   0   F  1E  2D  3C  4B  5A  69  78  87  96  A5  B4  C3  D2  E1");
    EXPECT_EQ(RuleRow(15, [](unsigned r, unsigned c) { return r + c; }),
              "   F   F  10  11  12  13  14  15  16  17  18  19  1A  1B  1C  1D  1E");
}

// The walk-through of the MIRKA.COM dialogue: items 1 to 10, each item's text
// in column 5 and its further lines indented four spaces, with the words each
// item quotes.
TEST(Chapter07WalkThrough, ItemsStartInColumnFive) {
    struct Item {
        int page;
        int row;
        int lines;
        std::string_view number;
        std::string_view holds;
    };
    const Item items[] = {
        {3, 12, 1, "1.  ", "DEBUG MIRKA.COM"},
        {3, 14, 2, "2.  ", "\"R CX\""},
        {3, 17, 1, "3.  ", "CX 0037"},
        {3, 19, 1, "4.  ", "\":\""},
        {3, 21, 2, "5.  ", "\"S 0100 L 37 0B\""},
        {4, 3, 1, "6.  ", "\"115E:0127\""},
        {4, 5, 1, "7.  ", "\"E 0127\""},
        {4, 7, 2, "8.  ", "\"0C\""},
        {4, 10, 3, "9.  ", "\"-G\" (go)"},
        {4, 14, 2, "10. ", "\"Program terminated normally\""},
    };
    for (const Item& item : items) {
        auto rows = RowsOf(item.page);
        std::string where = "page " + std::to_string(item.page) + " row " + std::to_string(item.row);
        std::size_t first = static_cast<std::size_t>(item.row - 3);
        ASSERT_LE(first + static_cast<std::size_t>(item.lines), rows.size()) << where;
        EXPECT_EQ(rows[first].substr(0, 4), item.number) << where;
        EXPECT_NE(rows[first][4], ' ') << where;
        EXPECT_NE(rows[first].find(item.holds), std::string::npos) << where;
        for (int i = 1; i < item.lines; ++i) {
            const std::string& next = rows[first + static_cast<std::size_t>(i)];
            EXPECT_EQ(next.find_first_not_of(' '), 4u) << where << " line " << i + 1;
        }
        std::size_t after = first + static_cast<std::size_t>(item.lines);
        if (after < rows.size()) {
            EXPECT_EQ(rows[after], "") << where << ": a blank row follows";
        }
    }
    EXPECT_NE(RowsOf(3)[12].find("\"RCX\", \"r cx\" or \"rcx\""), std::string::npos);
    EXPECT_NE(RowsOf(3)[19].find("\"B\" or \"b\""), std::string::npos);
    EXPECT_NE(RowsOf(4)[4].find("(115E:0127  0B.0C)"), std::string::npos);
}

// The patch is made with the learner's own numbers, on the space after the
// ^, and W writes CX bytes back.
TEST(Chapter07Text, ThePatchUsesTheLearnersOwnNumbers) {
    debugger_output::ExpectFragments(chapter07Script(), {
        {1, 11, "your own dump"},
        {1, 15, "the space after the ^"},
        {2, 6, "writes CX bytes"},
    });
}

// Chapter 6 did steps 6 and 7 and wrote the beep to the disk: this chapter
// looks back on them and types neither E 3840 nor W again, and a run of
// MIRKA.COM fills rows 1 to 23, not the whole screen.
TEST(Chapter07Text, StepsSixAndSevenAreLookedBackOn) {
    debugger_output::ExpectFragments(chapter07Script(), {
        {1, 8, "You did step 6 in chapter 6"},
        {1, 15, "you typed 07"},
        {2, 3, "Step 7 followed"},
        {2, 9, "To hear the beep again"},
        {2, 14, "fills rows 1 to 23"},
        {2, 15, "Type Q, and then:"},
        {3, 6, "Rows 1 to 23 fill"},
        {4, 10, "runs the program in memory"},
    });
    // L takes a length: the 37 bytes that CX gives, 0100 to 0136.
    EXPECT_EQ(RowsOf(2)[15], "CX 0037");
    EXPECT_EQ(RowsOf(2)[17], "-S 0100 L 37 0B");
    for (int page : {1, 2}) {
        for (const std::string& row : RowsOf(page)) {
            EXPECT_NE(row.rfind("Type:", 0), 0u) << row;
            EXPECT_NE(row, "-W") << row;
        }
    }
}


}  // namespace
