// What chapter III must show: its layout, the rows it quotes, its quiz, and
// sums and differences that agree with the values typed in.
#include <gtest/gtest.h>

#include "chapters/scripts.h"
#include "tests/content/arithmetic_flags.h"
#include "tests/content/expect.h"
#include "tests/content/row_text.h"

namespace {

const bool registered = RegisterChapter({
    "chapter03", &chapter03Script(),
    {22, 21, 21, 22, 22, 23, 21},  // last body row of each page
    {
        // rows quoted exactly: page, row, text
        {1, 10, "A>DEBUG"},
        {1, 11, "-R AX"},
        {1, 12, "AX 0000"},
        {1, 13, ":000C"},
        {1, 14, "R BX"},
        {1, 15, "BX 0000"},
        {1, 16, ":000B"},
        {1, 17, "E 0100"},
        {1, 18, "1149:0100  BC.01   DD.D8"},
        {1, 19, "-R IP"},
        {1, 20, "IP 0100"},
        {1, 21, ":"},
        {1, 22, "-t"},

        {2, 5, "AX=0017 BX=000B CX=0000 DX=0000 SP=FFEE BP=0000 SI=0000 DI=0000"},
        {2, 6, "DS=1149 ES=1149 SS=1149 CS=1149 IP=0102 NV UP EI PL NZ AC PE NC"},
        {2, 7, "1149:0102 F9            STC"},
        {2, 20, "H C B"},

        {3, 8, "A>DEBUG"},
        {3, 9, "R AX"},
        {3, 10, "AX 0000"},
        {3, 11, ":0006"},
        {3, 12, "R BX"},
        {3, 13, "BX 0000"},
        {3, 14, ":0001"},
        {3, 15, "E 0100"},
        {3, 16, "1149:0100  BC.29   DD.D8"},
        {3, 17, "(NOTE:  Addition is 01 & D8, Subtraction 29 & D8)"},
        {3, 18, "R IP"},
        {3, 19, "IP 0100"},

        {3, 20, ":"},
        {3, 21, "-t"},

        {4, 5, "AX=0005 BX=0001 CX=0000 DX=0000 SP=FFEE BP=0000 SI=0000 DI=0000"},
        {4, 6, "DS=1149 ES=1149 SS=1149 CS=1149 IP=0102 NV UP EI PL NZ NA PE NC"},  // 6 - 1: no borrow from bit 4
        {4, 7, "1149:0102 F9            STC"},
        {4, 19, "AX=0005 BX=0001 CX=0000 DX=0000 SP=FFEE BP=0000 SI=0000 DI=0000"},
        {4, 20, "DS=1149 ES=1149 SS=1149 CS=1149 IP=0100 NV UP EI PL NZ NA PE NC"},
        {4, 21, "1149:0100  29D8       SUB AX,BX"},

        {5, 5, "\"29D8   SUB AX,BX\""},
        {5, 13, "A> DEBUG"},
        {5, 14, "R AX"},
        {5, 15, "AX 0000"},
        {5, 16, ":0007"},
        {5, 17, "R BX"},
        {5, 18, "BX 0000"},
        {5, 19, ":0001"},
        {5, 20, "-E 0100"},
        {5, 21, "1149:0100  BC.29   DD.D8"},
        {5, 22, "-T"},

        {6, 5, "AX=0006 BX=0001 CX=0000 DX=0000 SP=FFEE BP=0000 SI=0000 DI=0000"},
        {6, 6, "DS=1149 ES=1149 SS=1149 CS=1149 IP=0102 NV UP EI PL NZ NA PE NC"},  // 7 - 1 and 6 - 1: no borrow
        {6, 7, "1149:0102  F9         STC"},
        {6, 16, "AX=0005 BX=0001 CX=0000 DX=0000 SP=FFEE BP=0000 SI=0000 DI=0000"},
        {6, 17, "DS=1149 ES=1149 SS=1149 CS=1149 IP=0102 NV UP EI PL NZ NA PE NC"},
        {6, 18, "1149:0102  F9         STC"},

        {7, 6, "Quiz Chapter III.  Please answer \"T\" or \"F\""},
    },
    {
        // page, row of first question line, exact prefix, question lines,
        // spaces after the last line, feedback line, lineOnly
        {7, 8, "1.  ", 1, 2, "The correct answer is TRUE."},
        {7, 11, "2.  ", 1, 2, "The correct answer is FALSE. Codes are 29 and D8."},
        {7, 14, "3.  ", 1, 3, "The correct answer is FALSE.  Values stay in the registers."},

        {7, 17, "4.  ", 1, 3, "FALSE.  The amount in BX stays the same.", true},
    },
});

// Values the prose names inside a sentence: page, row, column (0: anywhere),
// text.
const TextInRow kWithinRows[] = {
    {1, 8, 0, "R IP"},     {1, 8, 0, "0100"},     {2, 9, 0, "0102"},     {2, 11, 0, "0017"},
    {2, 13, 0, "H"},       {2, 21, 1, "0017  0001"}, {4, 12, 0, "R IP"},  {4, 13, 0, "IP 0102"},
    {4, 14, 0, "0100"},    {4, 15, 0, "Type R "}, {6, 9, 0, "-R IP"},    {6, 10, 0, "IP 0102"},
    {6, 11, 0, ":0100"},   {6, 12, 0, "-T"},      {6, 20, 0, "0005"},    {7, 20, 0, "Chapter III"},
    {1, 5, 0, "starts the debugger afresh"}, {1, 5, 0, "Q at the dash"},
};

TEST(Chapter03Rows, ValuesNamedWithinSentences) {
    for (const TextInRow& want : kWithinRows) {
        EXPECT_TRUE(HasTextInRow(chapter03Script(), want))
            << "page " << want.page << " row " << want.row << ": \"" << want.text << "\" in \""
            << RowText(chapter03Script(), want.page, want.row) << "\"";
    }
}

// Each display after T holds what the bytes at 0100 make of the values typed
// in at the colons, and IP two bytes on; H gives the sum and the difference.
TEST(Chapter03Rows, ResultsAgreeWithTheValuesTypedIn) {
    auto row = [](int page, int r) { return RowText(chapter03Script(), page, r); };
    struct Case {
        int page, axRow, bxRow;  // where AX and BX were typed in
        int resultPage, resultRow;
        bool add;
    };
    const Case cases[] = {
        {1, 13, 16, 2, 5, true},   // C plus B
        {3, 11, 14, 4, 5, false},  // 6 minus 1
        {5, 16, 19, 6, 5, false},  // 7 minus 1
    };
    for (const Case& c : cases) {
        long ax = ColonValue(row(c.page, c.axRow));
        long bx = ColonValue(row(c.page, c.bxRow));
        std::string result = row(c.resultPage, c.resultRow);
        EXPECT_EQ(RegisterValue(result, "AX"), c.add ? ax + bx : ax - bx) << result;
        EXPECT_EQ(RegisterValue(result, "BX"), bx) << result;
        EXPECT_EQ(RegisterValue(row(c.resultPage, c.resultRow + 1), "IP"), 0x0102);
    }
    // The second trace takes BX from the AX the first one left.
    EXPECT_EQ(RegisterValue(row(6, 16), "AX"), RegisterValue(row(6, 5), "AX") - RegisterValue(row(6, 5), "BX"));
    // Setting IP back changes no other register.
    EXPECT_EQ(RegisterValue(row(4, 19), "AX"), RegisterValue(row(4, 5), "AX"));
    EXPECT_EQ(RegisterValue(row(4, 20), "IP"), 0x0100);
    // Each display after T, and the one after IP is set back, shows the
    // flags of its own arithmetic.
    struct Flags {
        int page, row;  // the display's second row
        int operandPage, axRow, bxRow;
        bool add;
    };
    const Flags flags[] = {
        {2, 6, 1, 13, 16, true},   // C + B: a carry out of bit 3, and 17 has four 1 bits
        {4, 6, 3, 11, 14, false},  // 6 - 1
        {4, 20, 3, 11, 14, false},  // setting IP back leaves the flags as they were
        {6, 6, 5, 16, 19, false},  // 7 - 1
    };
    for (const Flags& f : flags) {
        auto ax = static_cast<unsigned>(ColonValue(row(f.operandPage, f.axRow)));
        auto bx = static_cast<unsigned>(ColonValue(row(f.operandPage, f.bxRow)));
        EXPECT_EQ(DisplayedFlags(row(f.page, f.row)), FlagsAfter(f.add ? Arithmetic::Add : Arithmetic::Subtract, ax, bx, 16))
            << "page " << f.page << " row " << f.row;
    }
    // The second trace subtracts BX from the AX the first one left.
    EXPECT_EQ(DisplayedFlags(row(6, 17)),
              FlagsAfter(Arithmetic::Subtract, static_cast<unsigned>(RegisterValue(row(6, 5), "AX")),
                         static_cast<unsigned>(RegisterValue(row(6, 5), "BX")), 16));
    // H C B: the sum, two spaces, the difference.
    EXPECT_EQ(row(2, 21).substr(0, 10), Hex4(0xC + 0xB) + "  " + Hex4(0xC - 0xB));
    EXPECT_EQ(RegisterValue(row(2, 5), "AX"), 0xC + 0xB);
}

}  // namespace
