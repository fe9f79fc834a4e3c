// What chapter 13 must show: its layout and the programs it quotes, the two
// attempts side by side in their columns.
#include "chapters/scripts.h"
#include "tests/content/expect.h"
#include "tests/content/debugger_output.h"

namespace {
const bool registered = RegisterChapter({
    "chapter13", &chapter13Script(),
    {21, 22, 22, 22, 22, 21, 22},
    {
        // COMPRESS.COM
        {1, 6, ""},
        {1, 7, ""},
        {1, 8, "A> DEBUG"},
        {1, 9, "-A"},
        {1, 10, "1149:0100  MOV AH, 05"},
        {1, 11, "1149:0102  MOV DL, 0F"},
        {1, 12, "1149:0104  INT 21"},
        {1, 13, "1149:0106  INT 20"},
        {1, 14, "1149:0108 (Press RETURN)"},
        {1, 15, "-N  COMPRESS.COM"},
        {1, 16, "-R CX"},
        {1, 17, "CX 0000"},
        {1, 18, ":0008"},
        {1, 19, "-W"},
        {1, 20, "Writing 0008 bytes"},
        {1, 21, "-Q"},
        // One character eight times with LOOP
        {3, 10, "A> DEBUG"},
        {3, 11, "-A"},
        {3, 12, "1149:0100  MOV AH, 02"},
        {3, 13, "1149:0102  MOV CX, 0008"},
        {3, 14, "1149:0105  MOV DL, 31"},
        {3, 15, "1149:0107  INT 21"},
        {3, 16, "1149:0109  LOOP 0105"},
        {3, 17, "1149:010B  INT 20"},
        {3, 18, "1149:010D  (press RETURN)"},
        {3, 19, "-G      You get:"},
        {3, 20, ""},
        {3, 21, "11111111"},
        {3, 22, "Program terminated normally"},
        // The two attempts with INC DL
        {4, 21, "A> DEBUG                         A> DEBUG"},
        {4, 22, "-A                               -A"},
        {5, 3, "1149:0100  MOV AH, 02            1149:0100 MOV AH, 02"},
        {5, 4, "1149:0102  MOV CX, 0008          1149:0102 MOV CX, 0008"},
        {5, 5, "1149:0105  MOV DL, 31            1149:0105 MOV DL, 31"},
        {5, 6, "1149:0107  INC DL                1149:0107 INC DL"},
        {5, 7, "1149:0109  INT 21                1149:0109 INT 21"},
        {5, 8, "1149:010B  LOOP 0105             1149:010B LOOP 0107"},
        {5, 9, "1149:010D  INT 20                1149:010D INT 20"},
        {5, 10, "1149:010F (Press RETURN)         1149:010F (Press RETURN)"},
        {5, 11, "-G                               -G"},
        {5, 12, "We get:"},
        {5, 13, ""},
        {5, 14, "22222222                         23456789"},
        {5, 15, "Program terminated normally      Program terminated normally"},
        // The subroutine
        {6, 3, "A> DEBUG"},
        {6, 4, "-A"},
        {6, 5, "1149:0100  MOV DL, 31"},
        {6, 6, "1149:0102  MOV CX, 0008"},
        {6, 7, "1149:0105  CALL 0200"},
        {6, 8, "1149:0108  INC DL"},
        {6, 9, "1149:010A  LOOP 0105"},
        {6, 10, "1149:010C  INT 20"},
        {6, 11, "1149:010E  (Press RETURN)"},
        {6, 12, "-A 0200"},
        {6, 13, "1149:0200  MOV AH, 02"},
        {6, 14, "1149:0202  INT 21"},
        {6, 15, "1149:0204  RET"},
        {6, 16, "1149:0205  (Press RETURN)"},
        {6, 17, "-G"},
        {6, 18, "We get the answer we wanted:"},
        {6, 19, ""},
        {6, 20, "12345678"},
        {6, 21, "Program terminated normally"},
    },
    {},
    6,  // A commands with their typed lines
});
}  // namespace

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Every row of the side-by-side listing keeps the right-hand program in
// column 34, with the left-hand one ending before it.
TEST(Chapter13Layout, RightProgramStartsInColumn34) {
    struct Span {
        int page, first, last;
    };
    const Span spans[] = {{4, 21, 22}, {5, 3, 11}, {5, 14, 15}};
    for (const Span& span : spans) {
        auto rows = BodyRows(chapter13Script().pages[static_cast<std::size_t>(span.page - 1)]);
        for (int row = span.first; row <= span.last; ++row) {
            const std::string& text = rows[static_cast<std::size_t>(row - 3)];
            std::string where = "page " + std::to_string(span.page) + " row " + std::to_string(row);
            ASSERT_GT(text.size(), 33u) << where;
            EXPECT_NE(text[0], ' ') << where;
            EXPECT_EQ(text[32], ' ') << where;
            EXPECT_NE(text[33], ' ') << where;
        }
    }
}

// The program's end message stands as the debugger writes it, with no full
// stop after it.
TEST(Chapter13Layout, EndMessageIsTheDebuggersOwn) {
    const auto& pages = chapter13Script().pages;
    int messages = 0;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        for (const std::string& text : BodyRows(pages[p])) {
            for (std::size_t at = text.find("Program terminated normally"); at != std::string::npos;
                 at = text.find("Program terminated normally", at + 1)) {
                ++messages;
                EXPECT_FALSE(text.size() > at + 27 && text[at + 27] == '.') << "page " << p + 1 << ": " << text;
            }
        }
    }
    EXPECT_EQ(messages, 4);
}

// COMPRESS.COM's length is chapter 11's rule: the address of the empty line
// that ended A, less 0100; W writes that many bytes.
TEST(Chapter13Text, CompressTakesTheBytesItsLinesMake) {
    auto rows = BodyRows(chapter13Script().pages[0]);
    const std::string& end = rows[14 - 3];
    ASSERT_EQ(end.rfind("1149:0108 ", 0), 0u) << end;
    unsigned long length = std::stoul(end.substr(5, 4), nullptr, 16) - 0x100;
    char want[8];
    std::snprintf(want, sizeof want, "%04lX", length);
    EXPECT_EQ(rows[18 - 3], std::string(":") + want);
    EXPECT_EQ(rows[20 - 3], std::string("Writing ") + want + " bytes");
}

// COMPRESS runs before the screen is printed, and the printer loses the
// setting when it is reset or switched off.
TEST(Chapter13Text, ThePrinterProgramIsRunFirst) {
    debugger_output::ExpectFragments(chapter13Script(), {
        {2, 3, "type COMPRESS at the A> prompt"},
        {2, 3, "SHIFT + PrtSc prints"},
        {2, 4, "the screen on the printer"},
        {2, 17, "until it is reset or switched off"},
    });
}

}  // namespace
