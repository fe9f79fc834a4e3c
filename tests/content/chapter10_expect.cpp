// What chapter 10 must show: its layout, the rows it quotes, the command
// reference with its remarks in column 16, and debugger output that agrees
// with itself (C with its addresses, M with the dumps, the assembled program).
#include <gtest/gtest.h>

#include <algorithm>

#include "chapters/scripts.h"
#include "tests/content/debugger_output.h"
#include "tests/content/expect.h"

namespace {

using namespace debugger_output;

const bool registered = RegisterChapter({
    "chapter10", &chapter10Script(),
    {22, 21, 22, 22, 23, 22, 21},
    {
        {1, 12, "E (Enter)"},
        {1, 14, "F (Fill)"},
        {1, 22, "L (Load)"},

        {2, 5, "N (Name)"},
        {2, 9, "P (Proceed)"},
        {2, 11, "Q (Quit)"},
        {2, 15, "S (Search)"},
        {2, 17, "T (Trace)"},
        {2, 19, "U (Unassemble)"},

        {3, 5, "A> DEBUG DEBUG.COM"},
        {3, 10, "115E:0100  BC    33    115E:0110"},
        {3, 11, "115E:0101  DD    10    115E:0111"},
        {3, 12, "115E:0102  F9    BF    115E:0112"},
        {3, 13, "115E:0103  5F    5B    115E:0113"},
        {3, 14, "115E:0104  5A    18    115E:0114"},
        {3, 17, ""},
        {3, 18, ""},
        {3, 21, "A> DEBUG"},
        {3, 22, "-I 0100     (or any port)"},

        {4, 11, "A> DEBUG DEBUG.COM"},
        {4, 15, "115E:0180 31 31 31 31 31 31 31 31-31 31 31 31 31 31 31 31 1111111111111111"},
        {4, 16, "115E:0190 00 00 00 00 00 00 00 00-00 00 00 00 00 00 00 00 ................"},
        {4, 17, "115E:01A0 00 00 00 00 00 00 00 00-00 00 00 00 00 00 00 00 ................"},
        {4, 18, "115E:01B0 00 00 00 00 00 00 00 00-00 00 00 00 00 00 00 00 ................"},
        {4, 19, "115E:01C0 00 00 00 00 00 00 00 00-00 00 00 00 00 00 00 00 ................"},
        {4, 20, "115E:01D0 00 00 00 00 00 00 00 00-00 00 00 00 00 00 00 00 ................"},
        {4, 21, "115E:01E0 00 00 00 00 00 00 00 00-00 00 00 00 00 00 00 00 ................"},
        {4, 22, "115E:01F0 00 00 00 00 00 00 00 00-00 00 00 00 00 00 00 00 ................"},

        {5, 5, "115E:0180 31 31 31 31 31 31 31 31-31 31 31 31 31 31 31 31 1111111111111111"},
        {5, 6, "115E:0190 00 00 00 00 00 00 00 00-00 00 00 00 00 00 00 00 ................"},
        {5, 7, "115E:01A0 00 00 00 00 00 00 00 00-00 00 00 00 00 00 00 00 ................"},
        {5, 8, "115E:01B0 00 00 00 00 00 00 00 00-00 00 00 00 00 00 00 00 ................"},
        {5, 9, "115E:01C0 00 00 00 00 00 00 00 00-00 00 00 00 00 00 00 00 ................"},
        {5, 10, "115E:01D0 00 00 00 00 00 00 00 00-00 00 00 00 00 00 00 00 ................"},
        {5, 11, "115E:01E0 00 00 00 00 00 00 00 00-00 00 00 00 00 00 00 00 ................"},
        {5, 12, "115E:01F0 31 31 31 31 31 31 00 00-00 00 00 00 00 00 00 00 111111.........."},
        {5, 16, ""},
        {5, 17, ""},
        {5, 22, ""},
        {5, 23, ""},

        {6, 3, "AX = AH + AL      BX = BH + BL     CX = CH + CL      DX = DH + DL"},
        {6, 12, "MOV  CX,0100      or     MOV CH,01."},
        {6, 19, ""},
        {6, 20, ""},

        {7, 12, "A> DEBUG"},
        {7, 13, "-A    (and press RETURN)"},
        {7, 14, "1149:0100     MOV AH, 02"},
        {7, 15, "1149:0102     MOV DL, 31"},
        {7, 16, "1149:0104     INT 21"},
        {7, 17, "1149:0106     INT 20"},
        {7, 18, "1149:0108  (press RETURN here)"},
        {7, 19, "-G"},
        {7, 20, "1"},
        // The run's final message and the chapter's end mark, twelve blanks apart.
        {7, 21, "Program terminated normally            <END CHAPTER 10>"},
    },
    {},
    1,  // A commands with their typed lines
});

const ChapterScript& script = chapter10Script();

// One entry of the command reference: its row, the entry as shown, and the
// number of rows its remark takes (none, one or two).
struct Command {
    int page;
    int row;
    std::string_view entry;
    int remarkRows;
};

const std::vector<Command> kReference = {
    {1, 5, "A (Assemble)", 1}, {1, 7, "C (Compare)", 2}, {1, 10, "D (Dump)", 1},
    {1, 12, "E (Enter)", 0},   {1, 14, "F (Fill)", 0},   {1, 16, "G (Go)", 1},
    {1, 18, "H (Hex)", 1},     {1, 20, "I (Input)", 1},  {1, 22, "L (Load)", 0},
    {2, 3, "M (Move)", 1},     {2, 5, "N (Name)", 0},    {2, 7, "O (Output)", 1},
    {2, 9, "P (Proceed)", 0},  {2, 11, "Q (Quit)", 0},   {2, 13, "R (Register)", 1},
    {2, 15, "S (Search)", 0},  {2, 17, "T (Trace)", 0},  {2, 19, "U (Unassemble)", 0},
    {2, 21, "W (Write)", 1},
};

// Every remark starts in column 16, its second row too; an entry without one
// is the entry alone; a blank row follows every entry but a page's last.
TEST(Chapter10, TheCommandReferenceKeepsItsColumns) {
    for (std::size_t i = 0; i < kReference.size(); ++i) {
        const Command& c = kReference[i];
        SCOPED_TRACE(std::string(c.entry));
        std::string first = Row(script, c.page, c.row);
        if (c.remarkRows == 0) {
            EXPECT_EQ(first, c.entry);
        } else {
            ASSERT_GT(first.size(), 15u);
            EXPECT_EQ(first.substr(0, c.entry.size()), c.entry);
            EXPECT_EQ(first.find_first_not_of(' ', c.entry.size()), 15u);
        }
        for (int more = 1; more < c.remarkRows; ++more) {
            std::string next = Row(script, c.page, c.row + more);
            EXPECT_EQ(next.find_first_not_of(' '), 15u) << "row " << c.row + more;
        }
        int after = c.row + std::max(c.remarkRows, 1);
        bool lastOnPage = i + 1 == kReference.size() || kReference[i + 1].page != c.page;
        int lastRow = 2 + static_cast<int>(BodyRows(script.pages[static_cast<std::size_t>(c.page - 1)]).size());
        if (lastOnPage) {
            EXPECT_EQ(after - 1, lastRow);
        } else {
            EXPECT_EQ(Row(script, c.page, after), "");
            EXPECT_EQ(kReference[i + 1].row, after + 1);
        }
    }
}

// The letters run A to W in alphabetical order, without B, J, K and V, nine
// of them on page 1.
TEST(Chapter10, TheReferenceListsTheCommandsInOrder) {
    std::string letters;
    int firstPage = 0;
    for (const Command& c : kReference) {
        letters += c.entry[0];
        EXPECT_EQ(c.entry.substr(1, 2), " (");
        EXPECT_EQ(c.entry.back(), ')');
        if (c.page == 1) ++firstPage;
    }
    EXPECT_EQ(letters, "ACDEFGHILMNOPQRSTUW");
    EXPECT_EQ(firstPage, 9);
}

TEST(Chapter10, CommandsCarryTheirRemarks) {
    ExpectCommandRows(script, {
        {3, 6, "C0100L5 0110", true},
        {4, 13, "-D 180", false},
        {5, 3, "-M115E:0180 0185 115E:01F0", false},
    });
}

TEST(Chapter10, ProseNamesThingsInTheSystemsWords) {
    ExpectFragments(script, {
        {3, 16, "\"-D 0100\""},
        {4, 6, "\"O0100 FF\""},
        {7, 5, "QARVEL.TXT"},
        {7, 8, "\"END\""},
        // The dumps of DEBUG.COM say where their bytes come from.
        {3, 8, "your DEBUG.COM may give others"},
        {4, 13, "after F 180 L 10 31 and F 190 L 70 0"},
        {2, 21, "Saves on disk."},
        // G runs the program in memory; I reads a port.
        {1, 16, "Runs the program in memory."},
        {3, 22, "(or any port)"},
    });
}

// Numbered items: the number and two blanks, then continuation rows indented
// by four blanks under the text.
TEST(Chapter10, NumberedItemsHangTheirContinuations) {
    struct Item {
        int page, first, last;
        char number;
    };
    for (Item item : {Item{3, 3, 3, '1'}, Item{3, 19, 19, '2'}, Item{4, 3, 6, '3'}, Item{4, 8, 9, '4'},
                      Item{5, 18, 21, '5'}}) {
        std::string first = Row(script, item.page, item.first);
        EXPECT_EQ(first.substr(0, 4), std::string(1, item.number) + ".  ") << "page " << item.page;
        EXPECT_NE(first[4], ' ');
        for (int row = item.first + 1; row <= item.last; ++row) {
            std::string line = Row(script, item.page, row);
            EXPECT_EQ(line.find_first_not_of(' '), 4u) << "page " << item.page << " row " << row;
        }
    }
}

// C lists the bytes of the first block that differ from the second, each
// beside its partner sixteen bytes on, for the range the command gives.
TEST(Chapter10, CompareListsTheDifferencesOfItsRange) {
    std::vector<std::string> command = Words(Row(script, 3, 6));
    ASSERT_GE(command.size(), 2u);
    std::string_view range = command[0];  // C, the start, L and the length, run together
    std::size_t l = range.find('L');
    ASSERT_EQ(range[0], 'C');
    ASSERT_NE(l, std::string_view::npos);
    auto start = ParseHex(range.substr(1, l - 1));
    auto count = ParseHex(range.substr(l + 1));
    auto partner = ParseHex(command[1]);
    ASSERT_TRUE(start && count && partner);
    unsigned first = *start, length = *count, second = *partner;
    EXPECT_EQ(length, 5u);
    for (unsigned i = 0; i < length; ++i) {
        int row = 10 + static_cast<int>(i);
        std::vector<std::string> w = Words(Row(script, 3, row));
        SCOPED_TRACE("row " + std::to_string(row));
        ASSERT_EQ(w.size(), 4u);
        auto a = ParseAddress(w[0]);
        auto b = ParseAddress(w[3]);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->offset, first + i);
        EXPECT_EQ(b->offset, second + i);
        EXPECT_EQ(a->segment, b->segment);
        // DEBUG DEBUG.COM: the segment its dumps on page 4 show.
        EXPECT_EQ(a->segment, ParseAddress(Words(Row(script, 4, 15))[0])->segment);
        EXPECT_EQ(w[1].size(), 2u);
        EXPECT_EQ(w[2].size(), 2u);
        EXPECT_TRUE(ParseHex(w[1]) && ParseHex(w[2]));
        EXPECT_NE(w[1], w[2]);
    }
}

// M copies 0180 through 0185 to 01F0: page 5's dump is page 4's with that
// move applied.
TEST(Chapter10, TheMoveGivesTheSecondDump) {
    Memory memory;
    ExpectDump(script, 4, 15, 22, &memory);
    ExpectDump(script, 5, 5, 12);
    std::string command = Row(script, 5, 3);
    ASSERT_TRUE(Move(memory, command.substr(0, command.find("  "))));
    ExpectDumpShows(script, 5, 5, 12, memory);
    EXPECT_NE(Row(script, 4, 22), Row(script, 5, 12));
}

// The program typed in with A: each instruction is assembled at the address
// the one before it ends on, and the run prints the character put in DL.
TEST(Chapter10, TheFirstProgramAssemblesAndPrintsItsCharacter) {
    struct Typed {
        int row;
        std::vector<std::uint8_t> bytes;  // what the assembler makes of the row
    };
    const std::vector<Typed> program = {
        {14, {0xB4, 0x02}}, {15, {0xB2, 0x31}}, {16, {0xCD, 0x21}}, {17, {0xCD, 0x20}}};
    unsigned next = 0x100;
    char printed = 0;
    for (const Typed& t : program) {
        std::string line = Row(script, 7, t.row);
        SCOPED_TRACE(line);
        auto at = ParseAddress(line.substr(0, 9));
        ASSERT_TRUE(at.has_value());
        EXPECT_EQ(at->offset, next);
        std::string typed;
        for (const std::string& w : Words(line.substr(9))) typed += (typed.empty() ? "" : " ") + w;
        std::string expected = Decode(t.bytes).text;
        std::string withBlank = expected;
        std::size_t comma = withBlank.find(',');
        if (comma != std::string::npos) withBlank.insert(comma + 1, " ");
        EXPECT_EQ(typed, withBlank);
        EXPECT_EQ(Decode(t.bytes).length, t.bytes.size());
        if (expected.rfind("MOV DL,", 0) == 0) printed = static_cast<char>(t.bytes[1]);
        next += static_cast<unsigned>(t.bytes.size());
    }
    auto end = ParseAddress(Row(script, 7, 18).substr(0, 9));
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->offset, next);
    EXPECT_EQ(Row(script, 7, 20), std::string(1, printed));
}

}  // namespace
