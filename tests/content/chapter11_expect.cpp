// What chapter 11 must show: its layout, the dialogues it quotes and its quiz.
#include "chapters/scripts.h"
#include "tests/content/expect.h"
#include "tests/content/debugger_output.h"

namespace {
const bool registered = RegisterChapter({
    "chapter11", &chapter11Script(),
    {22, 22, 22, 22, 21, 22, 21},
    {
        // Making ONE.COM
        {2, 9, "A> DEBUG"},
        {2, 10, "-A"},
        {2, 11, "1149:0100  MOV AH, 02"},
        {2, 12, "1149:0102  MOV DL, 31"},
        {2, 13, "1149:0104  INT 21"},
        {2, 14, "1149:0106  INT 20"},
        {2, 15, "1149:0108  (Press RETURN)"},
        {2, 16, "-N ONE.COM"},
        {2, 17, "R CX"},
        {2, 18, "CX 0000"},
        {2, 19, ":0008"},
        {2, 20, "-W"},
        {2, 22, "-Q"},
        // The string entered as codes
        {3, 20, "A> DEBUG"},
        {3, 21, "-E 0200"},
        {3, 22, "1149:0200  C6.31   06.32   09.33   10.34   FF.24"},
        {4, 3, "-A"},
        {4, 4, "1149:0100  MOV AH, 09"},
        {4, 5, "1149:0102  MOV DX, 0200"},
        {4, 6, "1149:0105  INT 21"},
        {4, 7, "1149:0107  INT 20"},
        {4, 8, "1149:0109   (Press RETURN)"},
        {4, 9, "-G"},
        {4, 13, "1234"},
        {4, 14, "Program terminated normally"},
        // The string entered as quoted text
        {5, 15, "A> DEBUG"},
        {5, 16, "-A"},
        {5, 17, "1149:0100   MOV AH, 09"},
        {5, 18, "1149:0102   MOV DX, 0200"},
        {5, 19, "1149:0105   INT 21"},
        {5, 20, "1149:0107   INT 20"},
        {5, 21, "1149:0109  (Press RETURN)"},
        {6, 3, "-E 0200 \"1 2 3 4\" D A \"5 6 7 8\" D A 24"},
        {6, 4, "-G"},
        {6, 8, "1 2 3 4"},
        {6, 9, "5 6 7 8"},
        {6, 10, "Program terminated normally"},
        {6, 22, ""},
        // The quiz
        {7, 6, "A short quiz for Chapter 11. (Please answer T or F)"},
    },
    {
        {7, 8, "1.  ", 1, 2, "The correct answer is TRUE."},
        {7, 11, "2.  ", 1, 2, "The correct answer is TRUE."},
        {7, 14, "3.  ", 1, 1, "The correct answer is FALSE.  INT 20 terminates a program."},
        {7, 17, "4. ", 1, 2, "The correct answer is FALSE.  A = Assemble."},
        {7, 20, "5. ", 1, 2, "The correct answer is TRUE."},
    },
    3,  // A commands with their typed lines
});
}  // namespace

#include <gtest/gtest.h>

#include <string>

namespace {

// The numbered explanations go on over indented rows: four blanks deep, but
// three on page 3, where the numbers are followed by one blank only.
TEST(Chapter11Layout, ContinuationRowsKeepTheirIndent) {
    const auto& pages = chapter11Script().pages;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        std::size_t want = p + 1 == 3 ? 3 : 4;
        int row = 3;
        for (const std::string& text : BodyRows(pages[p])) {
            if (!text.empty() && text[0] == ' ') {
                EXPECT_EQ(text.find_first_not_of(' '), want) << "page " << p + 1 << " row " << row;
            }
            ++row;
        }
    }
}

// Items 1 to 3 leave two blanks after the number's full stop, 4 and 5 one;
// the question itself starts right after them.
TEST(Chapter11Layout, QuizNumbersHaveTheirExactSpacing) {
    struct Case {
        int row;
        std::string_view prefix;
    };
    const Case cases[] = {{8, "1.  "}, {11, "2.  "}, {14, "3.  "}, {17, "4. "}, {20, "5. "}};
    auto rows = BodyRows(chapter11Script().pages[6]);
    for (const Case& c : cases) {
        const std::string& question = rows[static_cast<std::size_t>(c.row - 3)];
        ASSERT_GT(question.size(), c.prefix.size()) << "row " << c.row;
        EXPECT_EQ(question.substr(0, c.prefix.size()), c.prefix) << "row " << c.row;
        EXPECT_NE(question[c.prefix.size()], ' ') << "row " << c.row;
        std::size_t mark = question.find_last_not_of(' ');
        EXPECT_EQ(question[mark], '?') << "row " << c.row;
    }
}

// A program's length is the address of the empty line that ended A, less
// 0100; a "$" of its own goes in quotes of its own.
TEST(Chapter11Text, LengthsAndEndMarksAreTrue) {
    debugger_output::ExpectFragments(chapter11Script(), {
        {3, 15, "take 0100 from the address of the empty line"},
        {3, 16, "ENTER ended A (0108 - 0100 = 8)"},
        {5, 5, "a stray $ or CONTROL-BREAK"},
        {7, 4, "in quotes of its own (\"$\")"},
        // The messages as the debugger prints them; "$" ends a string for
        // function 09 only.
        {2, 3, "\"Program terminated normally\""},
        {2, 21, "\"Writing 0008 bytes\""},
        {3, 11, "\":0008\""},
        {7, 3, "such a string must end with it"},
        {7, 20, "a string printed with AH 09"},
    });
}

}  // namespace
