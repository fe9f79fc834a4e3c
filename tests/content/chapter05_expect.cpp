// What chapter 5 must show: its layout, the dialogues, displays and tables it
// quotes, and its eleven quiz items spread over pages 5 to 7.
#include <gtest/gtest.h>

#include "chapters/scripts.h"
#include "tests/content/expect.h"
#include "tests/content/row_text.h"

namespace {
const bool registered = RegisterChapter({
    "chapter05", &chapter05Script(),
    {22, 22, 21, 21, 22, 22, 21},
    {
        // Page 1: six divided by two
        {1, 5, "A> DEBUG"},
        {1, 6, "-R AX"},
        {1, 7, "AX 0000"},
        {1, 8, ":0006"},
        {1, 9, "R BX"},
        {1, 10, "BX 0000"},
        {1, 11, ":0002"},
        {1, 12, "-E 0100"},
        {1, 13, "1149:0100  BC.F7   DD.F3"},
        {1, 14, "-p"},
        {1, 15, ""},
        {1, 16, "AX=0003  BX=0002  CX=0000  DX=0000  SP=FFEE  BP=0000  SI=0000  DI=0000"},
        {1, 17, "DS=1149  ES=1149  SS=1149  CS=1149  IP=0102  NV UP EI PL ZR NA PE CY"},
        {1, 18, "1149:0102 F9            STC"},
        {1, 19, ""},
        {1, 21, ""},
        // Page 2: five divided by two
        {2, 7, "A>DEBUG"},
        {2, 8, "-R AX"},
        {2, 9, "AX 0000"},
        {2, 10, ":0005"},
        {2, 11, "-R BX"},
        {2, 12, "BX 0000"},
        {2, 13, ":0002"},
        {2, 14, "-E 0100"},
        {2, 15, "1149:0100  BC.F7   DD.F3"},
        {2, 16, "-P"},
        {2, 17, ""},
        {2, 18, "AX=0002  BX=0002  CX=0000  DX=0001  SP=FFEE  BP=0000  SI=0000  DI=0000"},
        {2, 19, "DS=1149  ES=1149  SS=1149  CS=1149  IP=0102  NV UP EI NG NZ AC PE CY"},
        {2, 20, "1149:0102 F9            STC"},
        {2, 21, ""},
        // Page 3: the table of arithmetic codes
        {3, 6, ""},
        {3, 7, "ADDITION            01    D8"},
        {3, 8, "SUBTRACTION         29    D8"},
        {3, 9, "MULTIPLICATION      F7    E3"},
        {3, 10, "DIVISION            F7    F3"},
        {3, 11, ""},
        // Page 4: 9999 plus 1, and the two H programs side by side
        {4, 7, ""},
        {4, 8, "        xxx9999"},
        {4, 9, "    +         1"},
        {4, 10, " Total  xxx0000"},
        {4, 11, ""},
        {4, 18, "1.  A> DEBUG                 2.  A> DEBUG"},
        {4, 19, "    H 2 1                        H 1 2"},
        {4, 20, ""},
        {4, 21, "    ANS: 0003  0001              ANS: 0003  FFFF"},
        // Page 5: the quiz heading
        {5, 15, "And now for a short quiz.  Please answer T(rue) or F(alse):"},
        {5, 16, ""},
        {5, 19, ""},
        {5, 22, ""},
        // Page 6: the feedback of item 9 closes the page
        {6, 22, "The correct answer is FALSE.  H = HEXARITHMETIC."},
        // Page 7: R F
        {7, 6, ""},
        {7, 9, ""},
        {7, 16, ""},
        {7, 18, "NV UP EI PL NZ NA PO NC-"},
        {7, 19, "After the dash type \"NV UP EI PL NZ NA PO CY\" and press ENTER again."},
        {7, 20, ""},
        {7, 21, "The register display then shows the new setting, CY in place of NC."},
    },
    {
        {5, 17, "1.  ", 1, 3, "The correct answer is TRUE."},
        {5, 20, "2.  ", 1, 2, "The correct answer is FALSE.  Codes are 29 + D8"},
        {6, 3, "3.  ", 1, 2, "The correct answer is TRUE."},
        {6, 6, "4.  ", 1, 3, "The correct answer is TRUE."},
        {6, 9, "5.  ", 1, 3, "The correct answer is TRUE."},
        {6, 12, "6.  ", 1, 2, "The correct answer is FALSE.  Should be DX."},
        {6, 15, "7.  ", 1, 3, "The correct answer is FALSE.  DIV leaves the flags undefined."},
        {6, 18, "8.  ", 1, 2, "The correct answer is FALSE.  P = PROCEED."},
        {6, 21, "9.  ", 1, 2, "The correct answer is FALSE.  H = HEXARITHMETIC."},
        {7, 3, "10.  ", 2, 3, "The correct answer is TRUE."},
        {7, 7, "11.  ", 1, 2, "The correct answer is FALSE.  H 2 1 = 0003 0001."},
    },
});

const Page& PageOf(int number) { return chapter05Script().pages.at(static_cast<std::size_t>(number - 1)); }

// Page 6 is the quiz alone: items and the blank rows between them, nothing else.
TEST(Chapter05Quiz, PageSixHoldsQuizItemsOnly) {
    const auto& items = PageOf(6).items;
    ASSERT_FALSE(items.empty());
    for (std::size_t i = 0; i < items.size(); ++i) {
        bool quiz = std::holds_alternative<QuizItem>(items[i]);
        EXPECT_EQ(quiz, i % 2 == 0) << "item " << i;
        if (!quiz) {
            EXPECT_TRUE(std::holds_alternative<BlankLine>(items[i])) << "item " << i;
        }
    }
    EXPECT_TRUE(std::holds_alternative<QuizItem>(items.back()));
}

// Every question ends in a question mark except item 10, which ends in a
// period; its second line stands under the text of the first.
TEST(Chapter05Quiz, QuestionsEndAsTheirNumbersSay) {
    int number = 0;
    for (const Page& page : chapter05Script().pages) {
        for (const BodyItem& item : page.items) {
            const auto* quiz = std::get_if<QuizItem>(&item);
            if (quiz == nullptr) continue;
            ++number;
            std::string_view last = quiz->questionLines[quiz->questionLines.size() - 1];
            char end = last[last.find_last_not_of(' ')];
            EXPECT_EQ(end, number == 10 ? '.' : '?') << "item " << number;
            if (number == 10) {
                std::string_view first = quiz->questionLines[0];
                EXPECT_NE(first.back(), ' ');
                EXPECT_EQ(last.find_first_not_of(' '), first.find_first_not_of(' ', 3));
            }
        }
    }
    EXPECT_EQ(number, 11);
}
// DIV BX divides DX and AX together by BX: both examples start with DX at
// 0000, the quotient lands in AX and the remainder in DX. The flags after DIV
// are undefined, and the text says so rather than reading them.
TEST(Chapter05Rows, DivisionAgreesWithItsOperandsAndTeachesNoFlags) {
    auto row = [](int page, int r) { return RowText(chapter05Script(), page, r); };
    struct Case {
        int page, axRow, bxRow, resultRow;
    };
    const Case cases[] = {{1, 8, 11, 16}, {2, 10, 13, 18}};
    for (const Case& c : cases) {
        long dividend = ColonValue(row(c.page, c.axRow));
        long divisor = ColonValue(row(c.page, c.bxRow));
        ASSERT_GT(divisor, 0) << "page " << c.page;
        std::string result = row(c.page, c.resultRow);
        EXPECT_EQ(RegisterValue(result, "AX"), dividend / divisor) << result;
        EXPECT_EQ(RegisterValue(result, "DX"), dividend % divisor) << result;
        EXPECT_EQ(RegisterValue(result, "BX"), divisor) << result;
    }
    EXPECT_NE(row(1, 3).find("DX at 0000"), std::string::npos) << row(1, 3);
    EXPECT_NE(row(3, 3).find("DIV leaves them undefined"), std::string::npos) << row(3, 3);
    EXPECT_NE(row(6, 9).find("with DX at 0000"), std::string::npos) << row(6, 9);
    // The sentence about the flags reads none of them.
    for (std::string sentence : {row(2, 22), row(3, 3)}) {
        for (std::string_view flag : {"CY", "NC", "PO", "PE", "NG", "PL", "AC", "NA"})
            EXPECT_EQ(sentence.find(flag), std::string::npos) << sentence;
    }
    // After P the debugger lists 0102 of a fresh session, where the STC
    // byte F9 that chapters 1, 3 and 4 show still stands.
    for (const Case& c : cases) {
        std::string next = row(c.page, c.resultRow + 2);
        EXPECT_EQ(next.rfind("1149:0102 F9 ", 0), 0u) << next;
        EXPECT_NE(next.find(" STC"), std::string::npos) << next;
    }
}

// A value such as FFFE means -2 or 65534 as the program takes it: the flags do
// not tell which.
TEST(Chapter05Rows, TheSignIsTheProgramsReading) {
    EXPECT_NE(RowText(chapter05Script(), 5, 12).find("Which of the two is meant is up to the program"), std::string::npos)
        << RowText(chapter05Script(), 5, 12);
    for (int row = 11; row <= 13; ++row)
        EXPECT_EQ(RowText(chapter05Script(), 5, row).find("flags"), std::string::npos) << RowText(chapter05Script(), 5, row);
}

// R F in a fresh debugger shows the flags of chapter 1's first display.

TEST(Chapter05Rows, FlagsByHandStartFromAFreshDebugger) {
    std::string fresh = RowText(chapter01Script(), 1, 20);
    EXPECT_EQ(RowText(chapter05Script(), 7, 18), fresh.substr(fresh.find(" NV ") + 1) + "-");
    EXPECT_NE(RowText(chapter05Script(), 7, 17).find("afresh"), std::string::npos);
    std::string typed = RowText(chapter05Script(), 7, 19);
    EXPECT_NE(typed.find(fresh.substr(fresh.find(" NV ") + 1, 21) + "CY"), std::string::npos) << typed;
}

}  // namespace
