// What chapter 8 must show: its layout, the rows it quotes, and debugger
// output that agrees with itself (dumps with their bytes, E with the dump,
// U listings with their instruction bytes).
#include <gtest/gtest.h>

#include "chapters/scripts.h"
#include "tests/content/debugger_output.h"
#include "tests/content/expect.h"

namespace {

using namespace debugger_output;

const bool registered = RegisterChapter({
    "chapter08", &chapter08Script(),
    {21, 22, 22, 22, 21, 22, 21},
    {
        {1, 19, "A> DEBUG"},
        {1, 20, "-N MIRKA.COM"},
        {1, 21, "-L"},

        {2, 3, "S 0100 L 37 0B"},
        {2, 4, "115E:0127"},
        {2, 5, "-E 0127"},
        {2, 6, "115E:0127  0B.0C"},
        {2, 7, "RCX"},
        {2, 8, "CX 0037      (or whatever)"},
        {2, 9, ":37"},
        {2, 10, "-N MIRKA1.COM"},
        {2, 11, "-W"},
        {2, 12, "Writing 0037 bytes"},
        {2, 13, "-Q"},

        {3, 13, "A> DEBUG SOLVEN"},
        {3, 16, "1149:0230 00 00 00 54 68 65 20 6E-61 6D 65 20 6F 66 20 74 ...The name of t"},
        {3, 17, "1149:0240 68 69 73 20 70 72 6F 67-72 61 6D 20 69 73 20 22 his program is \""},
        {3, 18, "1149:0250 53 4F 4C 57 45 4E 22 2E-20 20 49 74 73 20 70 75 SOLWEN\".  Its pu"},
        {3, 19, "1149:0260 72 70 6F 73 65 20 69 73-20 74 6F 0D 64 65 6D 6F rpose is to.demo"},
        {3, 20, "1149:0270 6E 73 74 72 61 74 65 20-74 68 65 20 70 72 61 63 nstrate the prac"},
        {3, 21, "1149:0280 74 69 63 61 6C 20 75 73-65 20 6F 66 20 74 68 65 tical use of the"},
        // The last byte, 20, shows as a space at the end of the text column.
        {3, 22, "1149:0290 20 44 65 62 75 67 20 70-72 6F 67 72 61 6D 2E 20  Debug program. "},

        {4, 6, "E 0250"},
        {4, 7, "1149:0250  53.     4F.     4C.     57.56"},
        {4, 8, "-W"},
        {4, 9, "Writing 01FA bytes"},
        {4, 10, "-Q"},
        {4, 16, "A> DEBUG DARNIK"},
        {4, 20, "1149:0100 54 68 69 73 20 66 69 6C-65 20 77 61 73 20 77 72 This file was wr"},
        {4, 21, "1149:0110 69 74 74 65 6E 20 69 6E-20 50 43 20 57 52 49 54 itten in PC WRIT"},
        {4, 22, "1149:0120 45 20 61 6E 64 20 69 73-20 63 61 6C 6C 65 64 20 E and is called "},

        // The last byte, 20, shows as a space at the end of the text column.
        {5, 3, "1149:0130 54 45 4C 53 41 4E 2E 20-20 20 49 74 20 69 73 20 TELSAN.   It is "},
        {5, 4, "1149:0140 0D 0A 75 73 65 64 20 61-73 20 61 6E 20 65 78 61 ..used as an exa"},
        {5, 5, "1149:0150 6D 70 6C 65 20 69 6E 20-6D 61 6B 69 6E 67 20 63 mple in making c"},
        {5, 12, "A> DEBUG MIRKA.COM"},
        {5, 15, "115E:0100 B402        MOV    AH,02"},
        {5, 16, "115E:0102 BA0000      MOV    DX,0000"},
        {5, 17, "115E:0105 B700        MOV    BH,00"},
        {5, 18, "115E:0107 CD10        INT    10"},
        {5, 19, "115E:0109 B408        MOV    AH,08"},
        {5, 20, "115E:010B CD10        INT    10"},
        {5, 21, "115E:010D 88E7        MOV    BH,AH       etc."},

        // The character of code 12 itself, between parentheses.
        {6, 11, "It covers rows 1 to 23 of the screen with the character \"0C\" (\x0C)."},
        {6, 13, "A> DEBUG VONDI.COM"},
        {6, 16, "116E:0000 9A0000D511    CALL    11D5:0000"},
        {6, 17, "116E:0005 9A00007311    CALL    1173:0000"},
        {6, 18, "116E:000A 55            PUSH    BP"},
        {6, 19, "116E:000B 89E5          MOV     BP,SP"},
        {6, 20, "116E:000D 9AC2017311    CALL    1173:01C2     etc."},

        {7, 3, "115E:0200 31 31 31 31 31 31 31 31-31 31 31 31 31 31 31 31 1111111111111111"},
        {7, 4, "115E:0210 31 32 33 34 35 36 37 38-31 32 33 34 35 36 37 38 1234567812345678"},
        {7, 5, "115E:0220 31 32 33 34 35 36 37 38-31 32 33 34 35 36 37 38 1234567812345678"},
        {7, 6, "115E:0230 00 00 00 00 00 00 00 00-00 00 00 00 00 00 00 00 ................"},
        // Twelve asterisks in columns 21 to 32.
        {7, 10, "                    ************"},
    },
    {},
});

const ChapterScript& script = chapter08Script();

// The commands whose remark follows on their own row.
TEST(Chapter08, CommandsCarryTheirRemarks) {
    ExpectCommandRows(script, {
        {3, 14, "-D", true},
        {4, 18, "-D", true},
        {5, 13, "-U", false},
        {6, 14, "-U", false},
    });
}

TEST(Chapter08, ProseNamesThingsInTheSystemsWords) {
    ExpectFragments(script, {
        {1, 10, "\"L\" (load)"},
        {1, 10, "\"N\" (name)"},
        {3, 6, "\"Type SOLVEN\""},
        {3, 9, "\"Bad command or file name\""},
        // MIRKA.COM and its copy fill rows 1 to 23, not the whole screen.
        {1, 4, "fill rows 1 to 23 with 0C"},
        {1, 15, "fills rows 1 to 23 with the character 0B"},
        {4, 13, "\"TYPE DARNIK\""},
        {6, 7, "\"0B\""},
        {7, 16, "\"G\""},
        {7, 17, "\"Program terminated normally\""},
        {7, 18, "\"N\""},
        // TELSAN is the title inside the file DARNIK; one D shows 128 bytes
        // of it; the filled memory is chapter 9's.
        {4, 12, "The file DARNIK holds a document"},
        {4, 13, "own title is TELSAN"},
        {4, 18, "D again shows more"},
        {7, 8, "the two F (fill) commands of chapter 9"},
    });
}

TEST(Chapter08, TheOnlyGlyphIsTheFemaleSignOfCode12) {
    for (std::size_t p = 0; p < script.pages.size(); ++p) {
        std::vector<std::string> rows = BodyRows(script.pages[p]);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            int page = static_cast<int>(p) + 1, row = static_cast<int>(r) + 3;
            for (char c : rows[r]) {
                if (c >= 32 && c <= 126) continue;
                EXPECT_EQ(c, '\x0C') << "page " << page << " row " << row;
                EXPECT_TRUE(page == 6 && row == 11) << "page " << page << " row " << row;
            }
        }
    }
    std::string glyphRow = Row(script, 6, 11);
    EXPECT_EQ(glyphRow.substr(glyphRow.size() - 4), std::string("(\x0C).", 4));
}

// Every dump line's text column is what D makes of its bytes, and the lines of
// one dump follow each other sixteen bytes apart, across pages too.
TEST(Chapter08, DumpLinesAgreeWithTheirBytes) {
    ExpectDump(script, 3, 16, 22);
    ExpectDump(script, 4, 20, 22);
    ExpectDump(script, 5, 3, 5);
    ExpectDump(script, 7, 3, 6);
    auto pageEnd = ParseDump(Row(script, 4, 22));
    auto pageStart = ParseDump(Row(script, 5, 3));
    ASSERT_TRUE(pageEnd && pageStart);
    EXPECT_EQ(pageStart->at.offset, pageEnd->at.offset + 16);
}

// E at 0250 shows the bytes the dump shows there, and the one byte typed
// turns SOLWEN into SOLVEN.
TEST(Chapter08, TheCorrectionOfSolvenFitsTheDump) {
    Memory memory;
    ExpectDump(script, 3, 16, 22, &memory);
    auto entry = ParseEntry(Row(script, 4, 7));
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(Row(script, 4, 6), "E " + Hex(entry->at.offset, 4));
    ASSERT_EQ(entry->bytes.size(), 4u);
    for (std::size_t i = 0; i < entry->bytes.size(); ++i) {
        unsigned at = entry->at.offset + static_cast<unsigned>(i);
        EXPECT_EQ(entry->bytes[i].old, memory.at(at)) << "offset " << Hex(at, 4);
        EXPECT_EQ(entry->bytes[i].typed.has_value(), i == 3) << "offset " << Hex(at, 4);
        if (entry->bytes[i].typed) memory[at] = *entry->bytes[i].typed;
    }
    std::string corrected = DumpLine({0x1149, 0x0250}, Bytes(memory, 0x0250));
    EXPECT_EQ(corrected.substr(58, 6), "SOLVEN");
}

// The search finds the byte that E then shows at the same address, and the
// length in CX is the one W writes.
TEST(Chapter08, TheMirka1ExerciseAgreesWithItself) {
    std::vector<std::string> search = Words(Row(script, 2, 3));
    ASSERT_EQ(search.size(), 5u);
    auto found = ParseAddress(Row(script, 2, 4));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(Row(script, 2, 5), "-E " + Hex(found->offset, 4));
    auto entry = ParseEntry(Row(script, 2, 6));
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->at.offset, found->offset);
    ASSERT_EQ(entry->bytes.size(), 1u);
    EXPECT_EQ(Hex(entry->bytes[0].old, 2), search[4]);
    ASSERT_TRUE(entry->bytes[0].typed.has_value());
    EXPECT_EQ(Hex(*entry->bytes[0].typed, 2), "0C");

    auto cx = ParseHex(Words(Row(script, 2, 8))[1]);
    auto typed = ParseHex(Row(script, 2, 9).substr(1));
    auto written = ParseHex(Words(Row(script, 2, 12))[1]);
    ASSERT_TRUE(cx && typed && written);
    EXPECT_EQ(*typed, *cx);
    EXPECT_EQ(*written, *cx);
}

// F 0200 L 10 31 and then F 0210 L 20 31 32 33 34 35 36 37 38 over zeroed
// memory give the dump that page 7 shows.
TEST(Chapter08, TheFilledAreaIsWhatTheTwoFillsMake) {
    Memory memory;
    for (unsigned at = 0x200; at < 0x240; ++at) memory[at] = 0;
    ASSERT_TRUE(Fill(memory, "F 0200 L 10 31"));
    ASSERT_TRUE(Fill(memory, "F 0210 L 20 31 32 33 34 35 36 37 38"));
    ExpectDumpShows(script, 7, 3, 6, memory);
}

TEST(Chapter08, ListingsDecodeToWhatTheySay) {
    ExpectListing(script, 5, 15, 21);
    ExpectListing(script, 6, 16, 20);
}

}  // namespace
