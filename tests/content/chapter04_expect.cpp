// What chapter IV must show: its layout, the rows it quotes, its quiz, products
// that agree with their factors, the flags they change, and binary forms that
// agree with the hexadecimal values.
#include <gtest/gtest.h>

#include "chapters/scripts.h"
#include "tests/content/arithmetic_flags.h"
#include "tests/content/expect.h"
#include "tests/content/row_text.h"

namespace {

const bool registered = RegisterChapter({
    "chapter04", &chapter04Script(),
    {22, 22, 22, 22, 22, 21, 21},  // last body row of each page
    {
        // rows quoted exactly: page, row, text
        {1, 5, "A> DEBUG"},
        {1, 6, "R AX"},
        {1, 7, "AX 0000"},
        {1, 8, ":0003"},
        {1, 9, "R BX"},
        {1, 10, "BX 0000"},
        {1, 11, ":0002"},
        {1, 12, "R IP"},
        {1, 13, "IP 0100"},
        {1, 14, ":"},
        {1, 15, "E 0100"},
        {1, 16, "1149:0100  BC.F7   DD.E3"},
        {1, 17, "-t"},
        {1, 18, "AX=0006  BX=0002  CX=0000  DX=0000  SP=FFEE  BP=0000  SI=0000  DI=0000"},
        {1, 19, "DS=1149  ES=1149  SS=1149  CS=1149  IP=0102  NV UP EI PL ZR NA PE NC"},
        {1, 20, "1149:0102 F9            STC"},

        {2, 8, "AX=0006  BX=0002  CX=0000  DX=0000  SP=FFEE  BP=0000  SI=0000  DI=0000"},
        {2, 9, "DS=1149  ES=1149  SS=1149  CS=1149  IP=0100  NV UP EI PL ZR NA PE NC"},
        {2, 10, "1149:0100 F7E3          MUL     BX"},
        {2, 16, "A>DEBUG"},
        {2, 17, "R AX"},
        {2, 18, "AX 0000"},
        {2, 19, ":4000"},
        {2, 20, "R BX"},
        {2, 21, "BX 0000"},
        {2, 22, ":2000"},

        // the dialogue runs on at the top of the next page
        {3, 3, "-E 0100"},
        {3, 4, "1149:0100  BC.F7   DD.E3"},

        {3, 5, "-T"},
        {3, 7, "AX=0000  BX=2000  CX=0000  DX=0800  SP=FFEE  BP=0000  SI=0000  DI=0000"},
        {3, 8, "DS=1149  ES=1149  SS=1149  CS=1149  IP=0102  OV UP EI PL NZ NA PE CY"},
        {3, 9, "1149:0102 F9            STC"},
        {3, 13, "1.  AX=0000"},
        {3, 14, "2.  DX=0800"},
        {3, 15, "3.  NV is now OV"},
        {3, 16, "4.  NC is now CY"},
        {3, 17, "(MUL leaves the other flags undefined: whatever they show means nothing.)"},

        {4, 5, "AX=0000  BX=0000  CX=0000  DX=0000  SP=FFEE  BP=0000  SI=0000  DI=0000"},
        {4, 6, "DS=1149  ES=1149  SS=1149  CS=1149  IP=0102  NV UP EI PL NZ NA PE NC"},
        {4, 12, "1. OV     OVERFLOW       NV   NOT OVERFLOW"},
        {4, 16, "2. PE     PARITY EVEN    PO   PARITY ODD"},
        {4, 20, "3. NC     NO CARRY       CY   CARRY"},

        {5, 13, "0000 0000 0000 0001"},
        {5, 16, "BIT  = 0"},
        {5, 17, "BYTE = 0000 0000"},
        {5, 18, "WORD = 0000 0000 0000 0000"},

        {6, 3, "0000 0000 0000 0110"},
        {6, 16, "AX = 0000 0000 0000 0000"},
        {6, 17, "DX = 0000 1000 0000 0000"},
        {6, 21, "0000 1000 0000 0000 0000 0000 0000 0000"},

        {7, 3, "How about a short quiz? (T(true) or F(false)) "},
    },
    {
        // page, row of first question line, exact prefix, question lines,
        // spaces after the last line, feedback line, lineOnly
        {7, 5, "1.  ", 1, 1, "The answer is TRUE."},
        {7, 8, "2.  ", 1, 2, "The correct answer is FALSE.  A BIT has one digit.  "},
        {7, 11, "3.  ", 1, 3, "The Answer is TRUE."},
        {7, 14, "4.  ", 1, 3, "The Answer is FALSE.  It should be F7 & E3."},
        {7, 17, "5.  ", 1, 2, "The Answer is TRUE."},
    },
});

std::string Row(int page, int row) { return RowText(chapter04Script(), page, row); }

// Values the prose names inside a sentence, and the sentence that runs on
// from page 4 to page 5: page, row, column (0: anywhere), text.
const TextInRow kWithinRows[] = {
    {2, 3, 0, "R IP"},    {2, 4, 0, "IP 0102"}, {2, 5, 0, "0100"},     {2, 6, 0, "Type R "},
    {2, 12, 0, "F7"},     {2, 12, 0, "E3"},     {5, 7, 0, "AX=0000"},  {5, 7, 0, "DX=0800"},
    {5, 11, 0, "AX=0001"}, {6, 10, 0, "08000000"}, {6, 12, 0, "AX=0000"}, {6, 12, 0, "DX=0800"},
    {7, 20, 0, "Chapter IV"}, {4, 22, 1, "After a MUL, NC "}, {4, 22, 0, "CY "}, {5, 3, 1, "it was carried"},
    // MUL leaves parity undefined, and the NC/CY reading holds for MUL only.
    {4, 18, 0, "MUL leaves it undefined"}, {5, 4, 1, "for MUL only"},
    // The explanations are announced in the order the pages give them.
    {3, 19, 0, "First, what the two-letter codes"}, {3, 21, 0, "third, how the computer deals"},
};

TEST(Chapter04Rows, ValuesNamedWithinSentences) {
    for (const TextInRow& want : kWithinRows) {
        EXPECT_TRUE(HasTextInRow(chapter04Script(), want))
            << "page " << want.page << " row " << want.row << ": \"" << want.text << "\" in \"" << Row(want.page, want.row)
            << "\"";
    }
    // The sentence on the last row of page 4 breaks off without a stop.
    std::string last = Row(4, 22);
    EXPECT_NE(last.back(), '.');
    EXPECT_NE(last.back(), ':');
}

// Each flag line: its number, then the two-letter code, its name, the other
// code and its name at columns 4, 11, 26 and 31.
TEST(Chapter04Rows, FlagLinesKeepTheirColumns) {
    struct Case {
        int row;
        std::string_view number, set, setName, clear, clearName;
    };
    const Case cases[] = {
        {12, "1.", "OV", "OVERFLOW", "NV", "NOT OVERFLOW"},
        {16, "2.", "PE", "PARITY EVEN", "PO", "PARITY ODD"},
        {20, "3.", "NC", "NO CARRY", "CY", "CARRY"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Row(4, c.row), RowFromFields({{1, c.number}, {4, c.set}, {11, c.setName}, {26, c.clear}, {31, c.clearName}}))
            << "row " << c.row;
    }
}

// The products in the displays after T agree with the factors typed in: the
// low word in AX, the high word in DX, IP two bytes on.
TEST(Chapter04Rows, ProductsAgreeWithTheirFactors) {
    struct Case {
        int page, axRow, bxRow;  // where the factors were typed in
        int resultPage, resultRow;
    };
    const Case cases[] = {
        {1, 8, 11, 1, 18},  // 3 times 2
        {2, 19, 22, 3, 7},  // 4000 times 2000
    };
    for (const Case& c : cases) {
        long ax = ColonValue(Row(c.page, c.axRow));
        long bx = ColonValue(Row(c.page, c.bxRow));
        std::string result = Row(c.resultPage, c.resultRow);
        EXPECT_EQ(RegisterValue(result, "AX"), (ax * bx) & 0xFFFF) << result;
        EXPECT_EQ(RegisterValue(result, "DX"), (ax * bx) >> 16) << result;
        EXPECT_EQ(RegisterValue(result, "BX"), bx) << result;
        EXPECT_EQ(RegisterValue(Row(c.resultPage, c.resultRow + 1), "IP"), 0x0102);
    }
    // The numbered list names the values of the display above it.
    EXPECT_EQ(Row(3, 13), "1.  AX=" + Hex4(RegisterValue(Row(3, 7), "AX")));
    EXPECT_EQ(Row(3, 14), "2.  DX=" + Hex4(RegisterValue(Row(3, 7), "DX")));
}

// The list names the flags that MUL defines, overflow and carry, as the large
// product changed them, in the display's order; the rest MUL leaves undefined,
// so the list teaches nothing from them and says so.
TEST(Chapter04Rows, ChangedFlagsMatchTheList) {
    std::vector<std::string> before = Words(Row(1, 19));
    std::vector<std::string> after = Words(Row(3, 8));
    ASSERT_EQ(before.size(), after.size());
    std::vector<std::string> changes;
    for (std::size_t i = 0; i < before.size(); ++i) {
        bool defined = before[i] == "NV" || before[i] == "OV" || before[i] == "NC" || before[i] == "CY";
        if (defined && before[i] != after[i]) changes.push_back(before[i] + " is now " + after[i]);
    }
    ASSERT_EQ(changes.size(), 2u);
    for (std::size_t i = 0; i < changes.size(); ++i) {
        EXPECT_EQ(Row(3, 15 + static_cast<int>(i)), std::to_string(i + 3) + ".  " + changes[i]);
    }
    EXPECT_TRUE(HasTextInRow(chapter04Script(), {3, 17, 1, "(MUL leaves the other flags undefined"}));
    for (int row = 13; row <= 17; ++row) {
        for (std::string_view undefined : {"PE", "PO", "NZ", "ZR", "PL", "NG", "NA", "AC"})
            EXPECT_EQ(Row(3, row).find(undefined), std::string::npos) << "row " << row;
    }
}


// Every binary form agrees with the value it stands for.
TEST(Chapter04Rows, BinaryFormsAgreeWithTheirValues) {
    long small = RegisterValue(Row(1, 18), "AX");
    long large = ColonValue(Row(2, 19)) * ColonValue(Row(2, 22));
    struct Case {
        int page, row;
        std::string text;
    };
    const Case cases[] = {
        {5, 13, Binary(0x0001, 16)},
        {5, 16, "BIT  = " + Binary(0, 1)},
        {5, 17, "BYTE = " + Binary(0, 8)},
        {5, 18, "WORD = " + Binary(0, 16)},
        {6, 3, Binary(static_cast<unsigned long>(small), 16)},
        {6, 16, "AX = " + Binary(static_cast<unsigned long>(large) & 0xFFFF, 16)},
        {6, 17, "DX = " + Binary(static_cast<unsigned long>(large) >> 16, 16)},
        {6, 21, Binary(static_cast<unsigned long>(large), 32)},
    };
    for (const Case& c : cases) EXPECT_EQ(Row(c.page, c.row), c.text) << "page " << c.page << " row " << c.row;
    EXPECT_TRUE(HasTextInRow(chapter04Script(), {6, 10, 20, Hex4(large >> 16) + Hex4(large & 0xFFFF)}));
}

}  // namespace
