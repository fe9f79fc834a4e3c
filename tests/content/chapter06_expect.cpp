// What chapter 6 must show: its layout, the dialogues it quotes, and dump
// lines whose every part follows from the bytes they show.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chapters/scripts.h"
#include "tests/content/expect.h"
#include "tests/content/debugger_output.h"

namespace {

constexpr std::string_view kFirstDumpLine =
    "115E:3840 73 5E 20 45 72 72 6F 72-00 AF 32 62 37 45 72 72  s^ Error..2b7Err";

const bool registered = RegisterChapter({
    "chapter06", &chapter06Script(),
    {21, 22, 21, 21, 22, 23, 21},
    {
        // Page 1: the invalid command and its silent answer
        {1, 4, ""},
        {1, 5, "A> DEBUG"},
        {1, 6, "x"},
        {1, 7, ""},
        {1, 8, "The debugger answers with an error message, \"^ Error\", but not a sound."},
        // Page 2: the plan
        {2, 8, "1.  Load DEBUG.COM into the debugger."},
        {2, 9, "2.  Read the program's length in CX with R CX; ENTER leaves CX as it is."},
        {2, 10, "3.  Add 0100 to the length with H, to find the end of the program;"},
        {2, 11, "    0100 is added because the program starts at offset 0100."},
        {2, 12, "4.  Search for \"^ Error\" with S, which gives the address of the ^."},
        {2, 13, "5.  Confirm where the message lies with the D command."},
        {2, 14, "6.  With E, put character 7, the beep, over the space (20) after the ^."},
        {2, 15, "7.  Write the program back to the disk with the W command."},
        // Page 3: steps 1 to 5 and the dump
        {3, 3, "A>DEBUG DEBUG.COM               (step 1)"},
        {3, 4, "-R CX                           (step 2)"},
        {3, 5, "CX 3DFA                         (step 2)"},
        {3, 6, ":                               (step 2)"},
        {3, 7, "H 3DFA 0100                     (step 3)"},
        {3, 8, "3EFA  3CFA                      (step 3)"},
        {3, 9, "S 0100 L 3EFA \"^ Error\"         (step 4)"},
        {3, 10, "115E:3841                       (step 4)"},
        {3, 11, "-D 3840                         (step 5)"},
        {3, 13, ""},
        {3, 14, kFirstDumpLine},
        // Page 4: steps 6 and 7, and the steps in the step layout
        {4, 3, "-E 3840                         (Step 6)"},
        {4, 4, "115E:3840  73.     5E.     20.07  (type a \"07\" and \"ENTER\" after 20)"},
        {4, 5, "-W                              (Step 7)"},
        {4, 6, ""},
        {4, 7, "-Q           (quit the debugger, to see whether the change worked)"},
        {4, 14, "Step 1:  The program was put into memory by typing DEBUG followed by the"},
        {4, 18, "Step 2:  CX is a count register.  Right after a program is loaded, CX"},
        // Page 5: the three forms of S
        {5, 3, "Step 3:  H (hexarithmetic) adds 3DFA, the length of the program, and"},
        {5, 10, ""},
        {5, 11, "1.  S 0100 L 0150 \"Z\" "},
        {5, 12, ""},
        {5, 13, "2.  S 0100 L 0150  5A      [5A is the hexadecimal ASCII code of \"Z\","},
        {5, 14, "                           which is decimal 90 (\"Chr$(90)\").]"},
        {5, 15, "3.  S CS:0100 0150 5A"},
        {5, 16, ""},
        // Page 6: step 4, and the dump once more
        {6, 3, "Step 4:  S 0100 L 3EFA \"^ Error\".  Type the message exactly as it is:"},
        {6, 9, ""},
        {6, 10, kFirstDumpLine},
        {6, 14, ""},
        {6, 23, ""},
    },
    {},
});

std::vector<std::string> RowsOf(int page) {
    return BodyRows(chapter06Script().pages.at(static_cast<std::size_t>(page - 1)));
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a two- or four-digit upper-case hex field; -1 if it is not one.
int HexField(std::string_view field) {
    int value = 0;
    for (char c : field) {
        int digit = HexValue(c);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

// Checks one dump line against the layout: segment 115E, the given offset,
// sixteen hex bytes with a hyphen after the eighth, two spaces, and each byte
// again as its character or a period.
void ExpectDumpLine(const std::string& line, int offset, const std::string& where) {
    ASSERT_EQ(line.size(), 75u) << where;
    EXPECT_EQ(line.substr(0, 5), "115E:") << where;
    EXPECT_EQ(HexField(std::string_view(line).substr(5, 4)), offset) << where;
    for (std::size_t i = 0; i < 16; ++i) {
        std::size_t at = 9 + 3 * i;
        EXPECT_EQ(line[at], i == 8 ? '-' : ' ') << where << " byte " << i;
        int byte = HexField(std::string_view(line).substr(at + 1, 2));
        ASSERT_GE(byte, 0) << where << " byte " << i;
        char shown = byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '.';
        EXPECT_EQ(line[59 + i], shown) << where << " byte " << i;
    }
    EXPECT_EQ(line.substr(57, 2), "  ") << where;
}

TEST(Chapter06Dump, PageThreeDumpsEightLinesFrom3840To38B0) {
    auto rows = RowsOf(3);
    ASSERT_GE(rows.size(), 19u);
    for (int i = 0; i < 8; ++i) {
        ExpectDumpLine(rows[static_cast<std::size_t>(11 + i)], 0x3840 + 16 * i,
                       "page 3 row " + std::to_string(14 + i));
    }
}

TEST(Chapter06Dump, PageSixRepeatsTheFirstFourLines) {
    auto page3 = RowsOf(3);
    auto page6 = RowsOf(6);
    ASSERT_GE(page3.size(), 19u);
    ASSERT_GE(page6.size(), 11u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(page6[7 + i], page3[11 + i]) << "page 6 row " << 10 + i;
        ExpectDumpLine(page6[7 + i], 0x3840 + 16 * static_cast<int>(i),
                       "page 6 row " + std::to_string(10 + i));
    }
}

// The checker itself must catch a text column that disagrees with its bytes.
TEST(Chapter06Dump, TheLayoutCheckCatchesAWrongCharacter) {
    std::string wrong(kFirstDumpLine);
    wrong[59 + 8] = '0';  // byte 00 must show as a period
    EXPECT_NONFATAL_FAILURE(ExpectDumpLine(wrong, 0x3840, "altered"), "byte 8");
}

// The step numbers of the dialogues stand in parentheses from column 33.
TEST(Chapter06Dialogue, StepNumbersStartInColumn33) {
    struct Case {
        int page;
        int row;
        std::string_view step;
    };
    const Case cases[] = {
        {3, 3, "(step 1)"}, {3, 4, "(step 2)"}, {3, 5, "(step 2)"}, {3, 6, "(step 2)"},
        {3, 7, "(step 3)"}, {3, 8, "(step 3)"}, {3, 9, "(step 4)"}, {3, 10, "(step 4)"},
        {3, 11, "(step 5)"},
        {4, 3, "(Step 6)"}, {4, 5, "(Step 7)"},
    };
    for (const Case& c : cases) {
        std::string row = RowsOf(c.page).at(static_cast<std::size_t>(c.row - 3));
        EXPECT_EQ(row.find('('), 32u) << "page " << c.page << " row " << c.row;
        EXPECT_EQ(row.substr(32), c.step) << "page " << c.page << " row " << c.row;
    }
}

// Step explanations: "Step N:" with the text from column 10 and the lines that
// follow indented to that column; the remark after -Q starts in column 14.
TEST(Chapter06Dialogue, StepLayoutColumns) {
    struct Block {
        int page;
        int firstRow;
        int lines;
        char step;
    };
    const Block blocks[] = {{4, 14, 3, '1'}, {4, 18, 4, '2'}, {5, 3, 3, '3'}, {6, 3, 2, '4'}};
    for (const Block& b : blocks) {
        auto rows = RowsOf(b.page);
        for (int i = 0; i < b.lines; ++i) {
            std::string row = rows.at(static_cast<std::size_t>(b.firstRow - 3 + i));
            std::string where = "page " + std::to_string(b.page) + " row " + std::to_string(b.firstRow + i);
            std::string head = i == 0 ? std::string("Step ") + b.step + ":  " : std::string(9, ' ');
            EXPECT_EQ(row.substr(0, 9), head) << where;
            EXPECT_NE(row[9], ' ') << where;
        }
    }
    std::string quit = RowsOf(4).at(4);
    EXPECT_EQ(quit.substr(0, 13), "-Q" + std::string(11, ' '));
    EXPECT_EQ(quit[13], '(');
    EXPECT_EQ(quit.back(), ')');
    std::string note = RowsOf(5).at(10);
    EXPECT_EQ(note.find('['), 27u);
    EXPECT_EQ(RowsOf(5).at(11).find_first_not_of(' '), 27u);
}

TEST(Chapter06Layout, NoQuizItems) {
    for (const Page& page : chapter06Script().pages) {
        for (const BodyItem& item : page.items) EXPECT_FALSE(std::holds_alternative<QuizItem>(item));
    }
}

// What the text says of the debugger's numbers: the program runs from 0100 to
// 3EF9, a length follows L, CX stays as loaded because W writes CX bytes, the
// byte to change is the one after the ^, and the learner's own DEBUG.COM may
// show other numbers.
TEST(Chapter06Text, RangesAndThePatchAreTrueOfAnyDebugger) {
    debugger_output::ExpectFragments(chapter06Script(), {
        {2, 9, "ENTER leaves CX as it is"},
        {2, 12, "address of the ^"},
        {2, 14, "after the ^"},
        {3, 12, "may show other numbers"},
        {4, 19, "W writes"},
        {4, 20, "press ENTER alone"},
        {5, 4, "from 0100 to 3EF9"},
        {5, 5, "first address past its end"},
        {5, 17, "L stands for length"},
        {5, 18, "0100 to 024F"},
        {5, 20, "the range"},
        {5, 22, "S 0100 L 3EFA looks at all of the program and a bit more"},
        {6, 21, "the offset within the segment"},
        {7, 11, "3840 to 38BF"},
        // After the W of step 7 the space is a beep: trying the steps again,
        // the learner is told what the search now finds.
        {2, 4, "COPY DEBUG.COM DEBUG.BAK"},
        {7, 20, "try steps 1 to 5 once more.  Step 4 now"},
        {7, 21, "finds nothing, for the space is 07 now: type S 0100 L 3EFA \"^\" 07 instead."},

    });
}

}  // namespace
