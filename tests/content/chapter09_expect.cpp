// What chapter 9 must show: its layout, the rows it quotes, and debugger
// output that agrees with itself (sizes with search lengths, searches with E,
// listings with their bytes, the dumps with the two F commands).
#include <gtest/gtest.h>

#include "chapters/scripts.h"
#include "tests/content/debugger_output.h"
#include "tests/content/expect.h"

namespace {

using namespace debugger_output;

const bool registered = RegisterChapter({
    "chapter09", &chapter09Script(),
    {22, 22, 22, 22, 22, 23, 20},
    {
        {1, 5, "-R CX"},
        {1, 6, "CX 0D40"},
        {1, 7, ":"},
        {1, 8, "-S 0000 L 0D40 0C"},
        {1, 10, "E 0124"},
        {1, 11, "115E:0124  0C.0B  (type 0B after the 0C)"},
        {1, 21, "A> DEBUG RASTU.COM"},
        {1, 22, "-U"},

        {2, 5, "116E:0000 BAD712       MOV    DX,12D7"},
        {2, 6, "116E:0003 2E           CS:"},
        {2, 7, "116E:0004 8916F801     MOV    [01F8],DX"},
        {2, 8, "116E:0008 B430         MOV    AH,30"},
        {2, 9, "116E:000A CD21         INT    21"},
        {2, 10, "116E:000C 8B2E0200     MOV    BP,[0002]     etc."},
        {2, 15, "-R CX"},
        {2, 16, "CX 2972"},
        {2, 17, ":"},
        {2, 18, "S 0000 L 2972 2A"},

        // The character of code 4 itself, between parentheses.
        {3, 8, "It covers rows 1 to 23 of the screen with CHR$(04) (\x04)."},
        {3, 10, "A> DEBUG KELMO.COM"},
        {3, 13, "1748:0010  8BE8        MOV   BP,AX"},
        {3, 14, "1748:0012  8CC0        MOV   AX,ES"},
        {3, 15, "1748:0014  051000      ADD   AX,0010"},
        {3, 16, "1748:0017  0E          PUSH  CS"},
        {3, 17, "1748:0018  1F          POP   DS"},
        {3, 18, "1748:0019  A30400      MOV   [0004],AX    etc."},

        {4, 18, "A> DEBUG"},
        {4, 19, "-N MIRKA.COM"},
        {4, 20, "-L             (the load command)"},
        {4, 21, "-R CX"},
        {4, 22, "CX 0037"},

        {5, 3, ":"},  // ENTER at the colon leaves CX at 0037
        {5, 4, "S 0100 L 37 0B"},
        {5, 5, "115E:0127"},
        {5, 6, "E 0127"},
        {5, 7, "115E:0127  0B.00  (add 00 (blank) after the 0B)"},
        {5, 10, "   115E:0123  B93007   MOV   CX,0730"},
        {5, 18, "-N  CLS.COM"},

        {6, 5, "A> DEBUG DEBUG.COM"},
        {6, 7, "115E:0200 00 00 00 00 00 00 00 00-00 00 00 00 00 00 00 00 ................"},
        {6, 8, "115E:0210 00 00 00 00 00 00 00 00-00 00 00 00 00 00 00 00 ................"},
        {6, 9, "115E:0220 00 00 00 00 00 00 00 00-00 00 00 00 00 00 00 00 ................"},
        {6, 10, "115E:0230 00 00 00 00 00 00 00 00-00 00 00 00 00 00 00 00 ................"},
        {6, 12, "F 0200 L 10 31"},
        {6, 16, "115E:0200 31 31 31 31 31 31 31 31-31 31 31 31 31 31 31 31 1111111111111111"},
        {6, 17, "115E:0210 00 00 00 00 00 00 00 00-00 00 00 00 00 00 00 00 ................"},
        {6, 18, "115E:0220 00 00 00 00 00 00 00 00-00 00 00 00 00 00 00 00 ................"},
        {6, 19, "115E:0230 00 00 00 00 00 00 00 00-00 00 00 00 00 00 00 00 ................"},
        {6, 23, ""},

        {7, 7, "F 0210 L 20 31 32 33 34 35 36 37 38"},
        {7, 12, "115E:0200 31 31 31 31 31 31 31 31-31 31 31 31 31 31 31 31 1111111111111111"},
        {7, 13, "115E:0210 31 32 33 34 35 36 37 38-31 32 33 34 35 36 37 38 1234567812345678"},
        {7, 14, "115E:0220 31 32 33 34 35 36 37 38-31 32 33 34 35 36 37 38 1234567812345678"},
        {7, 15, "115E:0230 00 00 00 00 00 00 00 00-00 00 00 00 00 00 00 00 ................"},
    },
    {},
    1,  // A commands with their typed lines
});

const ChapterScript& script = chapter09Script();

TEST(Chapter09, CommandsCarryTheirRemarks) {
    ExpectCommandRows(script, {
        {1, 9, "115E:0124", true},
        {1, 13, "-G", true},
        {3, 11, "-U", false},
        {5, 9, "-U", false},
        {5, 13, "-A 0123", true},
        {5, 20, "-W", false},
        {6, 6, "D 0200", true},
    });
}

TEST(Chapter09, ProseNamesThingsInTheSystemsWords) {
    ExpectFragments(script, {
        {1, 3, "\"0C\""},
        {1, 3, "\"0B\""},
        {2, 12, "\"2A\""},
        {2, 19, "115E:01F6"},
        {2, 19, " 9 "},
        {2, 21, "\"0C\""},
        {2, 21, "\"-G\""},
        {2, 22, "\"Divide Error\""},
        {3, 20, "Chr$(4)"},
        {3, 21, "1800"},
        {4, 14, "\"CLS\""},
        {5, 9, "115E:0123"},
        {6, 22, "\"1\""},
        {7, 3, "\"-W\""},
        // CLS.COM as the disk's MIRKA.COM makes it: 0730 cells blank rows 1
        // to 23 and 0731 one cell of row 24; no W over DEBUG.COM.
        {1, 3, "loaded with DEBUG VONDI.COM"},
        {4, 16, "ENTER at the colon after CX"},
        {5, 15, "0730 blanks rows 1 to 23, 0731 one cell more"},
        {5, 16, "the first of row 24; ENTER alone then ends A"},
        {6, 6, "in your own DEBUG.COM this may well be code"},
        {7, 3, "Do not type"},
        {7, 4, "could ruin it"},
        // At A> plain CLS is the DOS command: the new program is run by its
        // full name. RASTU.COM and KELMO.COM fill rows 1 to 23.
        {5, 22, "run it as CLS.COM: CLS alone runs the DOS command"},
        {2, 12, "fills rows 1 to 23 of the screen"},
    });
}

TEST(Chapter09, TheOnlyGlyphIsTheDiamondOfCode4) {
    for (std::size_t p = 0; p < script.pages.size(); ++p) {
        std::vector<std::string> rows = BodyRows(script.pages[p]);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            int page = static_cast<int>(p) + 1, row = static_cast<int>(r) + 3;
            for (char c : rows[r]) {
                if (c >= 32 && c <= 126) continue;
                EXPECT_EQ(c, '\x04') << "page " << page << " row " << row;
                EXPECT_TRUE(page == 3 && row == 8) << "page " << page << " row " << row;
            }
        }
    }
    std::string glyphRow = Row(script, 3, 8);
    EXPECT_EQ(glyphRow.substr(glyphRow.size() - 4), std::string("(\x04).", 4));
}

// The size that R CX shows is the length the search then covers.
TEST(Chapter09, EachSearchCoversTheSizeInCx) {
    struct Case {
        int page, cxRow, searchRow;
    };
    for (Case c : {Case{1, 6, 8}, Case{2, 16, 18}}) {
        std::vector<std::string> cx = Words(Row(script, c.page, c.cxRow));
        std::vector<std::string> search = Words(Row(script, c.page, c.searchRow));
        ASSERT_EQ(cx.size(), 2u) << "page " << c.page;
        ASSERT_EQ(search.size(), 5u) << "page " << c.page;
        EXPECT_EQ(cx[0], "CX") << "page " << c.page;
        EXPECT_EQ(search[2], "L") << "page " << c.page;
        EXPECT_EQ(search[3], cx[1]) << "page " << c.page;
        EXPECT_EQ(Row(script, c.page, c.cxRow + 1), ":") << "page " << c.page;
    }
    // MIRKA.COM: the CX 0037 of page 4 is the length the search of page 5
    // takes after L (a length, not the end 0137).
    std::vector<std::string> cx = Words(Row(script, 4, 22));
    std::vector<std::string> search = Words(Row(script, 5, 4));
    ASSERT_EQ(cx.size(), 2u);
    EXPECT_EQ(Row(script, 5, 3), ":");
    EXPECT_EQ(Row(script, 5, 5), "115E:0127");
    ASSERT_EQ(search.size(), 5u);
    EXPECT_EQ(search[2], "L");
    EXPECT_EQ(std::stoul(search[3], nullptr, 16), std::stoul(cx[1], nullptr, 16));
}

// E is typed with the address the search reports (or the one it reports for
// MIRKA.COM), and shows there the byte that was searched for.
TEST(Chapter09, EachEntryShowsTheByteSearchedFor) {
    struct Case {
        int page, searchRow, foundRow, commandRow, entryRow;
        std::optional<std::uint8_t> typed;
    };
    for (Case c : {Case{1, 8, 9, 10, 11, std::uint8_t{0x0B}}, Case{5, 4, 0, 6, 7, std::uint8_t{0x00}}}) {
        SCOPED_TRACE("page " + std::to_string(c.page));
        std::vector<std::string> search = Words(Row(script, c.page, c.searchRow));
        ASSERT_EQ(search.size(), 5u);
        auto entry = ParseEntry(Row(script, c.page, c.entryRow));
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(Row(script, c.page, c.commandRow), "E " + Hex(entry->at.offset, 4));
        if (c.foundRow) {
            std::string result = Row(script, c.page, c.foundRow);
            auto found = ParseAddress(result.substr(0, 9));
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(result.substr(9, 4), "   (");  // three blanks before the remark
            EXPECT_EQ(found->offset, entry->at.offset);
        }
        ASSERT_EQ(entry->bytes.size(), 1u);
        EXPECT_EQ(Hex(entry->bytes[0].old, 2), search[4]);
        EXPECT_EQ(entry->bytes[0].typed, c.typed);
    }
}

TEST(Chapter09, ListingsDecodeToWhatTheySay) {
    ExpectListing(script, 2, 5, 10);
    ExpectListing(script, 3, 13, 18);
    ExpectListing(script, 5, 10, 10);
}

// The new count is typed with A at the address of the MOV CX it replaces; its
// remark runs over two rows, the second indented by twelve blanks.
TEST(Chapter09, TheLongerCountGoesWhereTheOldOneWas) {
    auto listed = ParseListed(Row(script, 5, 10));
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(Row(script, 5, 13).substr(0, 7), "-A " + Hex(listed->at.offset, 4));
    std::string typed = Row(script, 5, 15);
    EXPECT_EQ(typed.substr(0, 23), "115E:0123   MOV CX,0731");
    EXPECT_EQ(typed.substr(0, 9), Hex(listed->at.segment, 4) + ":" + Hex(listed->at.offset, 4));
    EXPECT_NE(typed.find("   (", 23), std::string::npos);
    EXPECT_EQ(typed.find(')'), std::string::npos);
    std::string more = Row(script, 5, 16);
    EXPECT_EQ(more.find_first_not_of(' '), 12u);
    EXPECT_EQ(more.back(), ')');
    EXPECT_EQ(Row(script, 5, 11).find_first_not_of(' '), 3u);
}

// F 0200 L 10 31 over the zeroed area gives page 6's second dump, and
// F 0210 L 20 31 32 33 34 35 36 37 38 after it gives page 7's.
TEST(Chapter09, TheDumpsAreWhatTheFillsMake) {
    Memory memory;
    ExpectDump(script, 6, 7, 10, &memory);
    ExpectDump(script, 6, 16, 19);
    ExpectDump(script, 7, 12, 15);
    ASSERT_TRUE(Fill(memory, Row(script, 6, 12)));
    ExpectDumpShows(script, 6, 16, 19, memory);
    ASSERT_TRUE(Fill(memory, Row(script, 7, 7)));
    ExpectDumpShows(script, 7, 12, 15, memory);
}

}  // namespace
