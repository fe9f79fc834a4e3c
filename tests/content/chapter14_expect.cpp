// What chapter 14 must show: its layout, the listings and programs it quotes,
// the pass table of page 3 and the final examination.
#include "chapters/scripts.h"
#include "tests/content/expect.h"
#include "tests/content/debugger_output.h"

namespace {
const bool registered = RegisterChapter({
    "chapter14", &chapter14Script(),
    {22, 22, 23, 22, 21, 22, 21},
    {
        // The idea in BASIC
        {1, 7, "10  CLS"},
        {1, 8, "20  FOR X = 1 to 4"},
        {1, 9, "30  Y$ = \"1011\""},
        {1, 10, "40  Print MID$(Y$,X,1)"},
        {1, 11, "50  Next"},
        // BL printed in binary
        {2, 5, "A> DEBUG"},
        {2, 6, "-A"},
        {2, 7, "1149:0100 MOV BL, 0F"},
        {2, 8, "1149:0102 MOV AH, 02"},
        {2, 9, "1149:0104 MOV CX, 0008"},
        {2, 10, "1149:0107 MOV DL, 00"},
        {2, 11, "1149:0109 RCL BL, 1"},
        {2, 12, "1149:010B ADC DL, 30"},
        {2, 13, "1149:010E INT 21"},
        {2, 14, "1149:0110 LOOP 0107"},
        {2, 15, "1149:0112 INT 20"},
        {2, 16, "1149:0114 (Press RETURN)"},
        {2, 17, "-G        We get:"},
        {2, 18, ""},
        {2, 19, "00001111"},
        {2, 20, "Program terminated normally"},
        // The pass table
        {3, 9, ""},
        {3, 10, ""},
        {3, 11, "                Carry                   BL             DL"},
        {3, 12, "    To start    0                       0000 1111"},
        {3, 13, "    1st         0                       0001 1110      30, prints 0"},
        {3, 14, "    2nd         0                       0011 1100      30, prints 0"},
        {3, 15, "    3rd         0                       0111 1000      30, prints 0"},
        {3, 16, "    4th         0                       1111 0000      30, prints 0"},
        {3, 17, "    5th         1                       1110 0000      31, prints 1"},
        {3, 18, "    6th         1                       1100 0000      31, prints 1"},
        {3, 19, "    7th         1                       1000 0000      31, prints 1"},
        {3, 20, "    8th         1                       0000 0000      31, prints 1"},
        {3, 21, ""},
        {3, 22, "    We get: 0000 1111"},
        {3, 23, ""},
        // DB
        {5, 8, "A>DEBUG"},
        {5, 9, "-A"},
        {5, 10, "1149:0100  MOV AH, 09"},
        {5, 11, "1149:0102  MOV DX, 0200"},
        {5, 12, "1149:0105  INT 21"},
        {5, 13, "1149:0107  INT 20"},
        {5, 14, "1149:0109  (Press RETURN)"},
        {5, 15, "-A 0200"},
        {5, 16, "1149:0200 DB \"This is a test\" D A 24"},
        {5, 17, "1149:0211 (Press RETURN)"},
        {5, 18, "-G         You get:"},
        {5, 19, ""},
        {5, 20, "This is a test"},
        {5, 21, "Program terminated normally"},
        // DW
        {6, 5, "A>DEBUG"},
        {6, 6, "-A"},
        {6, 7, "1149:0100  MOV AH, 09"},
        {6, 8, "1149:0102  MOV DX, 0200"},
        {6, 9, "1149:0105  INT 21"},
        {6, 10, "1149:0107  INT 20"},
        {6, 11, "1149:0109  (Press RETURN)"},
        {6, 12, "-A 0200"},
        {6, 13, "1149:0200 DW \"This is a test\" D A 24"},
        {6, 14, "1149:0214 (Press RETURN)"},  // 14 bytes of text, then three words
        {6, 15, "-G         You get:"},
        {6, 16, " his is a test"},  // the 00 after the 0D prints a blank over the T
        {6, 17, ""},                // the 00 after the 0A prints one on the next row
        {6, 18, "Program terminated normally"},
        // The final examination
        {7, 6, "FINAL EXAMINATION.  Please answer each question T(rue) or F(alse)"},
        {7, 7, ""},
    },
    {
        {7, 8, "1.  ", 1, 2, "The correct answer is TRUE."},
        {7, 11, "2.  ", 1, 2, "The correct answer is TRUE."},
        {7, 14, "3.  ", 1, 3, "The correct answer is TRUE."},
        {7, 17, "4.  ", 1, 2, "The correct answer is TRUE."},
        {7, 20, "5.  ", 1, 2, "The correct answer is TRUE."},
    },
    5,  // A commands with their typed lines
});
}  // namespace

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Eight binary digits as two groups of four.
std::string Nibbles(unsigned value) {
    std::string digits;
    for (int bit = 7; bit >= 0; --bit) {
        digits += (value >> bit) & 1u ? '1' : '0';
        if (bit == 4) digits += ' ';
    }
    return digits;
}

// One row of the table: text placed from a given column, blanks before it.
void Place(std::string& row, std::size_t column, const std::string& text) {
    if (row.size() < column - 1) row.resize(column - 1, ' ');
    row += text;
}

// The pass table as RCL BL,1 makes it: BL starts at 0000 1111 and shifts one
// place left on every pass with the carry, 0, coming in; the bit that leaves
// is the carry, and ADC DL, 30 makes DL 30 plus it, the digit the pass prints.
// The columns hold what the registers hold: one bit of carry, the eight bits
// of BL, DL as a hex byte. Label in column 5, the carry in 17, BL in 41, DL in
// 56.
TEST(Chapter14Table, PassRowsFollowTheShift) {
    auto rows = BodyRows(chapter14Script().pages[2]);
    std::string header;
    Place(header, 17, "Carry");
    Place(header, 41, "BL");
    Place(header, 56, "DL");
    EXPECT_EQ(rows[11 - 3], header);

    unsigned bx = 0x0F;
    std::string start;
    Place(start, 5, "To start");
    Place(start, 17, "0");
    Place(start, 41, Nibbles(bx));
    EXPECT_EQ(rows[12 - 3], start);

    const char* labels[] = {"1st", "2nd", "3rd", "4th", "5th", "6th", "7th", "8th"};
    std::string printed;
    for (int pass = 0; pass < 8; ++pass) {
        unsigned out = (bx >> 7) & 1u;
        bx = (bx << 1) & 0xFFu;
        std::string row;
        Place(row, 5, labels[pass]);
        Place(row, 17, std::string(1, static_cast<char>('0' + out)));
        Place(row, 41, Nibbles(bx));
        char dl[16];
        std::snprintf(dl, sizeof dl, "%02X, prints %c", 0x30 + out, static_cast<char>('0' + out));
        Place(row, 56, dl);
        EXPECT_EQ(rows[static_cast<std::size_t>(13 + pass - 3)], row) << labels[pass];
        printed += static_cast<char>('0' + out);
    }
    EXPECT_EQ(bx, 0u);
    EXPECT_EQ(printed, "00001111");
    EXPECT_EQ(rows[22 - 3], "    We get: " + Nibbles(0x0F));
}

// The DW run loses the T to a blank; the DB run prints the text whole.
TEST(Chapter14Table, DwOutputStartsWithABlank) {
    std::string db = BodyRows(chapter14Script().pages[4])[20 - 3];
    std::string dw = BodyRows(chapter14Script().pages[5])[16 - 3];
    ASSERT_EQ(db.size(), dw.size());
    EXPECT_EQ(dw[0], ' ');
    EXPECT_EQ(dw.substr(1), db.substr(1));
}

// DW stores a text byte by byte, as DB does, and makes words only of the
// numbers; the 00 after the carriage return is what hides the T. RCL brings
// the old carry in on the right.
TEST(Chapter14Text, DwAndRclAreExplainedAsTheyWork) {
    debugger_output::ExpectFragments(chapter14Script(), {
        {4, 11, "the old carry, 0, comes in"},
        {6, 20, "DW makes words of the numbers: D A 24 become 0D 00 0A 00 24 00"},
        {6, 21, "is kept byte by byte, as with DB"},
        {6, 21, "prints a blank"},
        {6, 22, "over the T, the 00 after the line feed one on the next row"},
        // DB and DW are pseudo-instructions: the assembler stores bytes and
        // words; G runs the program in memory.
        {4, 22, "pseudo-instructions, orders to the assembler"},
        {5, 3, "data for the program, not instructions"},
        {6, 3, "with DW in place of DB"},
    });
    for (const Page& page : chapter14Script().pages) {
        for (const std::string& row : BodyRows(page)) {
            EXPECT_EQ(row.find("DW instruction"), std::string::npos) << row;
            EXPECT_EQ(row.find("two instructions"), std::string::npos) << row;
            EXPECT_EQ(row.find("on the screen?"), std::string::npos) << row;
        }
    }
}

}  // namespace
