// What chapter 1 must show: its layout, the rows it quotes, the values named
// inside its sentences, and an addition whose result agrees with its operands.
#include <gtest/gtest.h>

#include "chapters/scripts.h"
#include "tests/content/arithmetic_flags.h"
#include "tests/content/expect.h"
#include "tests/content/row_text.h"

namespace {

const bool registered = RegisterChapter({
    "chapter01", &chapter01Script(),
    {21, 22, 22, 22},  // last body row of each page
    {
        // rows quoted exactly: page, row, text
        {1, 17, "A>DEBUG"},
        {1, 18, "-R"},
        {1, 19, "AX=0000 BX=0000 CX=0000 DX=0000 SP=FFEE BP=0000 SI=0000 DI=0000"},
        {1, 20, "DS=1149 ES=1149 SS=1149 CS=1149 IP=0100 NV UP EI PL NZ NA PO NC"},
        {1, 21, "1149:0100 BCDDF9    MOV    SP,F9DD"},

        {2, 15, "AX=0000 BX=0000 CX=0000 DX=0000 SP=FFEE BP=0000 SI=0000 DI=0000"},
        {2, 16, "DS=1149 ES=1149 SS=1149 CS=1149 IP=0100 NV UP EI PL NZ NA PO NC"},
        {2, 17, "1149:0100 BCDDF9    MOV    SP,F9DD"},
        {2, 18, "-R AX"},
        {2, 19, "AX 0000"},
        {2, 20, ":"},

        {3, 5, "AX=0002 BX=0000 CX=0000 DX=0000 SP=FFEE BP=0000 SI=0000 DI=0000"},
        {3, 6, "DS=1149 ES=1149 SS=1149 CS=1149 IP=0100 NV UP EI PL NZ NA PO NC"},
        {3, 7, "1149:0100 BCDDF9    MOV    SP,F9DD"},
        {3, 12, "100  X = 2"},
        {3, 13, "110  Y = 3"},
        {3, 14, "120  X = X + Y"},
        {3, 15, "130  Print X"},
        {3, 20, "R BX"},

        {4, 5, "AX=0002 BX=0003 CX=0000 DX=0000 SP=FFEE BP=0000 SI=0000 DI=0000"},
        {4, 6, "DS=1149 ES=1149 SS=1149 CS=1149 IP=0100 NV UP EI PL NZ NA PO NC"},
        {4, 7, "1149:0100 BCDDF9    MOV    SP,F9DD"},
        {4, 14, "1149:0100  BC.01   DD.D8"},
        {4, 18, "AX=0005 BX=0003 CX=0000 DX=0000 SP=FFEE BP=0000 SI=0000 DI=0000"},
        {4, 19, "DS=1149 ES=1149 SS=1149 CS=1149 IP=0102 NV UP EI PL NZ NA PE NC"},  // 5 = 0101: parity even
        {4, 20, "1149:0102 F9         STC"},
    },
    {},  // no quiz
});

// Values the prose names inside a sentence, and the numbered steps of page 1
// with their indented second lines: page, row, column (0: anywhere), text.
const TextInRow kWithinRows[] = {
    {1, 5, 1, "1.  "},    {1, 7, 1, "2.  "},     {1, 9, 1, "3.  "},   {1, 10, 1, "    "},
    {1, 12, 1, "4.  "},   {1, 13, 1, "    "},    {1, 15, 1, "5.  "},  {1, 12, 0, "dash (-)"},
    // The course's own PC, and the disk its drive A: holds.
    {1, 5, 0, "pc, the practice PC"}, {1, 7, 0, "drive A: holds the course disk, DEBUG.COM"},
    {2, 3, 1, "On pc the numbers on your screen match the ones in these examples."},


    {2, 11, 0, "R AX"},   {2, 12, 0, "AX 0000"}, {2, 22, 0, ":2"},    {3, 3, 0, "0002"},
    {3, 21, 0, "BX 0000"}, {3, 22, 0, ":3"},     {4, 9, 0, "E 0100"}, {4, 9, 0, "1149:0100"},
    {4, 16, 0, "-T"},     {4, 22, 0, "AX=0005"},
    // The key that ends a line, under both of its names, and the way out.
    {4, 16, 1, "Press ENTER (listings call it RETURN)"}, {4, 22, 0, "Q at the dash leaves the debugger"},
};

TEST(Chapter01Rows, ValuesNamedWithinSentences) {
    for (const TextInRow& want : kWithinRows) {
        EXPECT_TRUE(HasTextInRow(chapter01Script(), want))
            << "page " << want.page << " row " << want.row << ": \"" << want.text << "\" in \""
            << RowText(chapter01Script(), want.page, want.row) << "\"";
    }
    // A step's second line is indented by exactly four spaces.
    for (int row : {10, 13}) EXPECT_NE(RowText(chapter01Script(), 1, row)[4], ' ') << "row " << row;
}

// The register displays tell one story: AX gets 2, BX gets 3, and the two
// bytes of the addition leave their sum in AX and IP two bytes further on.
TEST(Chapter01Rows, AdditionAgreesWithItsOperands) {
    auto value = [](int page, int row, std::string_view name) {
        return RegisterValue(RowText(chapter01Script(), page, row), name);
    };
    EXPECT_EQ(value(3, 5, "AX"), 2);
    EXPECT_EQ(value(4, 5, "BX"), 3);
    EXPECT_EQ(value(4, 18, "AX"), value(4, 5, "AX") + value(4, 5, "BX"));
    EXPECT_EQ(value(4, 18, "BX"), value(4, 5, "BX"));
    EXPECT_EQ(value(4, 19, "IP"), value(4, 6, "IP") + 2);
    EXPECT_TRUE(HasTextInRow(chapter01Script(), {4, 20, 1, "1149:0102"}));
}

// The flags after ADD AX,BX are those of 2 + 3.
TEST(Chapter01Rows, FlagsAfterTheAdditionFollowItsArithmetic) {
    std::string before = RowText(chapter01Script(), 4, 5);
    auto ax = static_cast<unsigned>(RegisterValue(before, "AX"));
    auto bx = static_cast<unsigned>(RegisterValue(before, "BX"));
    EXPECT_EQ(DisplayedFlags(RowText(chapter01Script(), 4, 19)), FlagsAfter(Arithmetic::Add, ax, bx, 16));
}

}  // namespace
