// What chapter 12 must show: its layout, the programs and displays it quotes,
// and its quiz.
#include "chapters/scripts.h"
#include "tests/content/expect.h"
#include "tests/content/debugger_output.h"

namespace {
const bool registered = RegisterChapter({
    "chapter12", &chapter12Script(),
    {22, 22, 23, 23, 22, 22, 21},
    {
        // The first program: JL jumps over the ADD
        {1, 7, "A> DEBUG"},
        {1, 8, "-A"},
        {1, 9, "1149:0100  MOV AH, 02"},
        {1, 10, "1149:0102  MOV DL, 30"},
        {1, 11, "1149:0104  CMP DL, 31"},
        {1, 12, "1149:0107  JL 010C"},
        {1, 13, "1149:0109  ADD DL, 03"},
        {1, 14, "1149:010C  INT 21"},
        {1, 15, "1149:010E  INT 20"},
        {1, 16, "1149:0110  (Press RETURN)"},
        {1, 17, "-G          We get:"},
        {1, 18, ""},
        {1, 19, "0"},
        {1, 20, "Program terminated normally"},
        // The second program: the ADD is carried out
        {2, 18, "A> DEBUG"},
        {2, 19, "-A"},
        {2, 20, "1149:0100  MOV AH, 02"},
        {2, 21, "1149:0102  MOV DL, 33"},
        {2, 22, "1149:0104  CMP DL, 31"},
        {3, 3, "1149:0107  JL 010C"},
        {3, 4, "1149:0109  ADD DL, 02"},
        {3, 5, "1149:010C  INT 21"},
        {3, 6, "1149:010E  INT 20"},
        {3, 7, "1149:0110  (Press RETURN)"},
        {3, 8, "-G          We get:"},
        {3, 9, ""},
        {3, 10, "5"},
        {3, 11, "Program terminated normally"},
        {3, 16, ""},
        {3, 20, "                                 ********** "},
        {3, 21, ""},
        // Reading a key, stopped before INT 20
        {4, 3, "A> DEBUG"},
        {4, 4, "-A"},
        {4, 5, "1149:0100 MOV AH, 01"},
        {4, 6, "1149:0102 INT 21"},
        {4, 7, "1149:0104 INT 20"},
        {4, 8, "1149:0106 (Press RETURN)"},
        {4, 9, "-G 0104 and Press RETURN"},
        {4, 13, "You get:"},
        {4, 14, ""},
        {4, 15, "2"},  // function 01 echoes the key
        {4, 16, "AX=0132 BX=0000 CX=0000 DX=0000 SP=FFEE BP=0000 SI=0000 DI=0000"},
        {4, 17, "DS=1149 ES=1149 SS=1149 CS=1149 IP=0104 NV UP EI PL NZ NA PO NC"},
        {4, 18, "1149:0104 CD20        INT    20"},
        // The typed digit turned into its value
        {5, 19, "A> DEBUG"},
        {5, 20, "-A"},
        {5, 21, "1149:0100 MOV AH, 01"},
        {5, 22, "1149:0102 INT 21"},
        {6, 3, "1149:0104 SUB AL, 30"},
        {6, 4, "1149:0106 INT 20"},
        {6, 5, "1149:0108 (Press RETURN)"},
        {6, 6, "-G 0106"},
        {6, 9, ""},
        {6, 10, "2"},
        {6, 11, "AX=0102 BX=0000 CX=0000 DX=0000 SP=FFEE BP=0000 SI=0000 DI=0000"},
        {6, 12, "DS=1149 ES=1149 SS=1149 CS=1149 IP=0106 NV UP EI PL NZ NA PO NC"},
        {6, 13, "1149:0106 CD20        INT    20"},
        // The quiz
        {7, 3, "QUIZ.  Please answer each question T(rue) or F(alse)."},
        {7, 4, ""},
    },
    {
        {7, 5, "1.  ", 1, 3, "The correct answer is TRUE."},
        {7, 8, "2.  ", 1, 3, "The correct answer is TRUE."},
        {7, 11, "3.  ", 1, 2, "The correct answer is TRUE."},
        {7, 14, "4.  ", 1, 3, "The correct answer is FALSE.  Should be INT 21 + AH,01"},
        {7, 17, "5.  ", 1, 3, "The correct answer is TRUE."},
        {7, 20, "6.  ", 1, 3, "The correct answer is TRUE."},
    },
    4,  // A commands with their typed lines
});
}  // namespace

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "tests/content/arithmetic_flags.h"
#include "tests/content/row_text.h"

namespace {

// An assembled line or a register display's last line: the address, then two
// blanks before the instruction on pages 1 to 3 and one blank from page 4 on.
TEST(Chapter12Layout, AssembledLinesSpaceTheirAddress) {
    const auto& pages = chapter12Script().pages;
    int lines = 0;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        std::size_t gap = p + 1 <= 3 ? 2 : 1;
        int row = 3;
        for (const std::string& text : BodyRows(pages[p])) {
            if (text.rfind("1149:", 0) == 0) {
                ++lines;
                ASSERT_GT(text.size(), 9 + gap) << "page " << p + 1 << " row " << row;
                for (std::size_t i = 5; i < 9; ++i) {
                    EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(text[i])))
                        << "page " << p + 1 << " row " << row;
                }
                EXPECT_EQ(text.find_first_not_of(' ', 9), 9 + gap) << "page " << p + 1 << " row " << row;
            }
            ++row;
        }
    }
    EXPECT_GT(lines, 0);
}

// Item 6 is the longest question a row can hold: an answer of up to five
// characters stays on its row, a sixth reaches column 80.
TEST(Chapter12Layout, QuestionSixFillsTheQuestionRow) {
    auto rows = BodyRows(chapter12Script().pages[6]);
    const std::string& six = rows[20 - 3];
    EXPECT_EQ(six.rfind("6.  ", 0), 0u);
    EXPECT_EQ(six.size(), kMaxQuestionLine);
    EXPECT_EQ(six.size() + 6, 80u);
    for (int row : {5, 8, 11, 14, 17}) {
        EXPECT_LT(rows[static_cast<std::size_t>(row - 3)].size(), six.size()) << "row " << row;
    }
}

// The separator between the two halves of page 3: 33 blanks, ten asterisks
// and a blank.
TEST(Chapter12Layout, SeparatorFollowsItsPattern) {
    std::string want = std::string(33, ' ') + std::string(10, '*') + ' ';
    EXPECT_EQ(BodyRows(chapter12Script().pages[2])[20 - 3], want);
}

// SUB AL, 30 on the typed 2 (hex 32) leaves 02 in AL, and the flags of that
// subtraction: no borrow anywhere, and 02 has one 1 bit (PO).
TEST(Chapter12Rows, FlagsAfterTheSubtractionFollowItsArithmetic) {
    auto row = [](int r) { return RowText(chapter12Script(), 6, r); };
    ASSERT_NE(row(8).find("type 2"), std::string::npos) << row(8);
    ASSERT_EQ(row(3), "1149:0104 SUB AL, 30");
    unsigned typed = '2';
    unsigned subtrahend = 0x30;
    auto ax = static_cast<unsigned>(RegisterValue(row(11), "AX"));
    EXPECT_EQ(ax & 0xFF, typed - subtrahend);
    EXPECT_EQ(DisplayedFlags(row(12)), FlagsAfter(Arithmetic::Subtract, typed, subtrahend, 8));
}

// INT 21 with AH 01 takes one key at once, with no ENTER after it, and G
// without a stop shows no registers once INT 20 has ended the program.
TEST(Chapter12Text, ReadingAKeyIsDescribedAsItHappens) {
    debugger_output::ExpectFragments(chapter12Script(), {
        {3, 22, "reads a single key"},
        {4, 11, "just type 2."},
        {5, 9, "G alone would show only its message, not the registers"},
        {6, 8, "just type 2."},
        // Function 01 echoes the key: the "You get:" rows begin with it.
        {4, 20, "Function 01 echoes the 2"},
        {5, 12, "function 01 echoed it"},
        {6, 21, "the echo of the key"},
    });
    // Each display after the key has the echoed key on the row above it.
    for (auto [page, row] : {std::pair{4, 16}, std::pair{6, 11}}) {
        EXPECT_EQ(RowText(chapter12Script(), page, row - 1), "2") << "page " << page;
        EXPECT_EQ(RowText(chapter12Script(), page, row).rfind("AX=01", 0), 0u) << "page " << page;
    }
}

// JL is a signed comparison: the page says what it does with a code from 80
// on, and names JB for character codes.
TEST(Chapter12Text, JlIsNamedASignedComparison) {
    debugger_output::ExpectFragments(chapter12Script(), {
        {3, 17, "JL compares signed numbers, in which 80 to FF are negative"},
        {3, 18, "print the character of code 90"},
        {3, 19, "JB (jump if below)"},
    });
}

}  // namespace
