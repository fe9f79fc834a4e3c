// The screen model as the console drivers make it act: glyphs, controls,
// wrapping and scrolling.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "console/screen.h"

namespace {

struct WriteCase {
    const char* name;
    int startColumn, startRow;
    std::string bytes;
    int column, row;        // cursor afterwards
    int cellColumn, cellRow;  // one cell to look at
    int cellCode;
    int scrolls;
    int bells;
};

// Test names and messages show a case by its name.
void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

class ConsoleDriverWrites : public testing::TestWithParam<WriteCase> {};

TEST_P(ConsoleDriverWrites, MovesTheCursorAndFillsCells) {
    const WriteCase& c = GetParam();
    Screen screen;
    screen.MoveCursor(c.startColumn, c.startRow);
    screen.Write(c.bytes);
    EXPECT_EQ(screen.column(), c.column);
    EXPECT_EQ(screen.row(), c.row);
    EXPECT_EQ(screen.cell(c.cellColumn, c.cellRow), c.cellCode);
    Screen::Events events = screen.TakeEvents();
    EXPECT_EQ(events.scrolls, c.scrolls);
    EXPECT_EQ(events.bells, c.bells);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleDriverWrites,
    testing::Values(
        WriteCase{"GlyphMovesRight", 1, 1, "A", 2, 1, 1, 1, 'A', 0, 0},
        WriteCase{"Column80WrapsAtOnce", 80, 3, "Z", 1, 4, 80, 3, 'Z', 0, 0},
        WriteCase{"WrapOnRow25Scrolls", 80, 25, "Z", 1, 25, 80, 24, 'Z', 1, 0},
        WriteCase{"BellRingsAndStays", 5, 5, "\a", 5, 5, 5, 5, ' ', 0, 1},
        WriteCase{"BackspaceMovesLeft", 5, 5, "\b", 4, 5, 4, 5, ' ', 0, 0},
        WriteCase{"BackspaceStopsAtColumn1", 1, 5, "\b", 1, 5, 1, 5, ' ', 0, 0},
        WriteCase{"LineFeedKeepsColumn", 7, 5, "\n", 7, 6, 7, 5, ' ', 0, 0},
        WriteCase{"LineFeedOnRow25Scrolls", 7, 25, "X\n", 8, 25, 7, 24, 'X', 1, 0},
        WriteCase{"CarriageReturn", 7, 5, "\r", 1, 5, 1, 5, ' ', 0, 0},
        WriteCase{"Code11IsTheMaleSignNotADownMove", 3, 3, "\x0B", 4, 3, 3, 3, 11, 0, 0},
        WriteCase{"Code12IsAGlyph", 3, 3, "\x0C", 4, 3, 3, 3, 12, 0, 0},
        WriteCase{"Code0IsAGlyph", 3, 3, std::string(1, '\0'), 4, 3, 3, 3, 0, 0, 0},
        WriteCase{"Code9IsAGlyph", 3, 3, "\t", 4, 3, 3, 3, 9, 0, 0},
        WriteCase{"Code27IsAGlyph", 3, 3, "\x1B", 4, 3, 3, 3, 27, 0, 0},
        WriteCase{"HighCodeIsAGlyph", 3, 3, "\xDB", 4, 3, 3, 3, 0xDB, 0, 0},
        WriteCase{"LongTextScrollsTwice", 1, 25, std::string(160, 'x'), 1, 25, 1, 23, 'x', 2, 0}),
    [](const testing::TestParamInfo<WriteCase>& param) { return std::string(param.param.name); });

TEST(Screen, ClearBlanksEveryCellAndHomesTheCursor) {
    Screen screen;
    screen.MoveCursor(10, 10);
    screen.Write("text");
    screen.Clear();
    EXPECT_EQ(screen.column(), 1);
    EXPECT_EQ(screen.row(), 1);
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(screen.RowCodes(r), std::string(80, ' '));
    EXPECT_TRUE(screen.TakeEvents().cleared);
}

TEST(Screen, PositionsOffTheScreenAreIgnored) {
    Screen screen;
    screen.MoveCursor(5, 6);
    for (auto [column, row] : {std::pair{0, 1}, {81, 1}, {1, 0}, {1, 26}, {-3, -3}}) {
        screen.MoveCursor(column, row);
        EXPECT_EQ(screen.column(), 5);
        EXPECT_EQ(screen.row(), 6);
    }
    screen.MoveCursor(80, 25);
    EXPECT_EQ(screen.column(), 80);
    EXPECT_EQ(screen.row(), 25);
}

TEST(Screen, ScrollMovesEveryRowUpAndBlanksTheLast) {
    Screen screen;
    for (int r = 1; r <= 25; ++r) {
        screen.MoveCursor(1, r);
        screen.Write(std::string(1, static_cast<char>('A' + r - 1)));
    }
    screen.MoveCursor(1, 25);
    screen.Write("\n");
    EXPECT_EQ(screen.cell(1, 1), 'B');
    EXPECT_EQ(screen.cell(1, 24), 'Y');
    EXPECT_EQ(screen.RowCodes(25), std::string(80, ' '));
}

// A driver with deferred wrap: the cursor stays on column 80 until the next
// glyph, which first moves to the next row; a control in between cancels it.
TEST(Screen, DeferredWrapWaitsForTheNextGlyph) {
    Driver driver;
    driver.deferredWrap = true;
    driver.controls[13] = Control::NewLine;
    Screen screen(driver);
    screen.MoveCursor(80, 25);
    screen.Write("a");
    EXPECT_EQ(screen.column(), 80);
    EXPECT_EQ(screen.row(), 25);
    EXPECT_EQ(screen.TakeEvents().scrolls, 0);
    screen.Write("b");
    EXPECT_EQ(screen.cell(80, 24), 'a');
    EXPECT_EQ(screen.cell(1, 25), 'b');
    EXPECT_EQ(screen.column(), 2);

    screen.MoveCursor(80, 10);
    screen.Write("c");
    screen.MoveCursor(80, 10);
    screen.Write("d");
    EXPECT_EQ(screen.cell(80, 10), 'd');
    EXPECT_EQ(screen.column(), 80);
    EXPECT_EQ(screen.row(), 10);
}

}  // namespace
