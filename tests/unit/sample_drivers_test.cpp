// The samples' screen drivers, code by code. A patched fill byte can be any
// code, so every code a driver treats as a control is here, with glyph codes
// beside them, at column 80 and on row 25, where wrapping and scrolling show.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "samples/drivers.h"

namespace {

// Where the cursor stands before the code is written: placed on column 80,
// or there after a glyph was written into column 80 (the way a fill gets
// there: a deferred wrap is then pending, an immediate one has happened).
enum class Start { At80Row12, AfterGlyph80Row12, At80Row25, AfterGlyph80Row25 };

struct Pos {
    int column;
    int row;
};
constexpr Pos kNone{0, 0};

struct Case {
    Start start;
    std::uint8_t code;
    Pos cursor;   // after the code
    Pos glyph;    // the cell showing the code's glyph, kNone for a control
    int scrolls;  // whole-screen scrolls the code caused
    bool cleared;
    int bells;
    Pos next;     // the cell showing a glyph written next (after any scroll it causes)
};

std::string StartName(Start start) {
    switch (start) {
        case Start::At80Row12: return "At80Row12";
        case Start::AfterGlyph80Row12: return "AfterGlyph80Row12";
        case Start::At80Row25: return "At80Row25";
        case Start::AfterGlyph80Row25: return "AfterGlyph80Row25";
    }
    return "";
}

std::string CaseName(const Case& c) { return StartName(c.start) + "_Code" + std::to_string(c.code); }

void PrintTo(const Case& c, std::ostream* out) { *out << CaseName(c); }

Screen Prepared(const Driver& driver, Start start) {
    Screen screen(driver);
    screen.Clear();
    int row = (start == Start::At80Row12 || start == Start::AfterGlyph80Row12) ? 12 : 25;
    screen.MoveCursor(80, row);
    if (start == Start::AfterGlyph80Row12 || start == Start::AfterGlyph80Row25) screen.Write('.');
    screen.TakeEvents();
    return screen;
}

std::vector<Pos> CellsHolding(const Screen& screen, std::uint8_t code) {
    std::vector<Pos> found;
    for (int row = 1; row <= Screen::kRows; ++row)
        for (int column = 1; column <= Screen::kColumns; ++column)
            if (screen.cell(column, row) == code) found.push_back({column, row});
    return found;
}

void Check(const Driver& driver, const Case& c) {
    Screen screen = Prepared(driver, c.start);
    screen.Write(c.code);
    EXPECT_EQ(screen.column(), c.cursor.column);
    EXPECT_EQ(screen.row(), c.cursor.row);

    std::vector<Pos> glyphs = CellsHolding(screen, c.code);
    if (c.glyph.column == 0) {
        EXPECT_TRUE(glyphs.empty()) << "a control left its code on the screen";
    } else {
        ASSERT_EQ(glyphs.size(), 1u);
        EXPECT_EQ(glyphs[0].column, c.glyph.column);
        EXPECT_EQ(glyphs[0].row, c.glyph.row);
    }

    Screen::Events events = screen.TakeEvents();
    EXPECT_EQ(events.scrolls, c.scrolls);
    EXPECT_EQ(events.cleared, c.cleared);
    EXPECT_EQ(events.bells, c.bells);

    screen.Write('Z');
    std::vector<Pos> next = CellsHolding(screen, 'Z');
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].column, c.next.column) << "the next glyph's column";
    EXPECT_EQ(next[0].row, c.next.row) << "the next glyph's row";
}

// kelmo: ten controls and a deferred wrap. Every control but the bell ends a
// pending wrap and acts from column 80; the bell leaves it pending.
const std::vector<Case> kKelmoCases = {
    // start                    code cursor    glyph     scr  clear  bell next
    {Start::At80Row12,            4, {80, 12}, {80, 12}, 0, false, 0, {1, 13}},
    {Start::At80Row12,            7, {80, 12}, kNone,    0, false, 1, {80, 12}},
    {Start::At80Row12,            8, {80, 12}, {80, 12}, 0, false, 0, {1, 13}},
    {Start::At80Row12,            9, {80, 12}, kNone,    0, false, 0, {80, 12}},
    {Start::At80Row12,           10, {1, 13},  kNone,    0, false, 0, {1, 13}},
    {Start::At80Row12,           11, {1, 1},   kNone,    0, false, 0, {1, 1}},
    {Start::At80Row12,           12, {1, 1},   kNone,    0, true,  0, {1, 1}},
    {Start::At80Row12,           13, {1, 13},  kNone,    0, false, 0, {1, 13}},
    {Start::At80Row12,           28, {80, 12}, kNone,    0, false, 0, {80, 12}},
    {Start::At80Row12,           29, {79, 12}, kNone,    0, false, 0, {79, 12}},
    {Start::At80Row12,           30, {80, 11}, kNone,    0, false, 0, {80, 11}},
    {Start::At80Row12,           31, {80, 13}, kNone,    0, false, 0, {80, 13}},

    {Start::AfterGlyph80Row12,    4, {2, 13},  {1, 13},  0, false, 0, {2, 13}},
    {Start::AfterGlyph80Row12,    7, {80, 12}, kNone,    0, false, 1, {1, 13}},
    {Start::AfterGlyph80Row12,    8, {2, 13},  {1, 13},  0, false, 0, {2, 13}},
    {Start::AfterGlyph80Row12,    9, {80, 12}, kNone,    0, false, 0, {80, 12}},
    {Start::AfterGlyph80Row12,   10, {1, 13},  kNone,    0, false, 0, {1, 13}},
    {Start::AfterGlyph80Row12,   11, {1, 1},   kNone,    0, false, 0, {1, 1}},
    {Start::AfterGlyph80Row12,   12, {1, 1},   kNone,    0, true,  0, {1, 1}},
    {Start::AfterGlyph80Row12,   13, {1, 13},  kNone,    0, false, 0, {1, 13}},
    {Start::AfterGlyph80Row12,   28, {80, 12}, kNone,    0, false, 0, {80, 12}},
    {Start::AfterGlyph80Row12,   29, {79, 12}, kNone,    0, false, 0, {79, 12}},
    {Start::AfterGlyph80Row12,   30, {80, 11}, kNone,    0, false, 0, {80, 11}},
    {Start::AfterGlyph80Row12,   31, {80, 13}, kNone,    0, false, 0, {80, 13}},

    // On row 25 a glyph in column 80 does not scroll; the next glyph does.
    {Start::At80Row25,            4, {80, 25}, {80, 25}, 0, false, 0, {1, 25}},
    {Start::At80Row25,            7, {80, 25}, kNone,    0, false, 1, {80, 25}},
    {Start::At80Row25,            8, {80, 25}, {80, 25}, 0, false, 0, {1, 25}},
    {Start::At80Row25,            9, {80, 25}, kNone,    0, false, 0, {80, 25}},
    {Start::At80Row25,           10, {1, 25},  kNone,    1, false, 0, {1, 25}},
    {Start::At80Row25,           11, {1, 1},   kNone,    0, false, 0, {1, 1}},
    {Start::At80Row25,           12, {1, 1},   kNone,    0, true,  0, {1, 1}},
    {Start::At80Row25,           13, {1, 25},  kNone,    1, false, 0, {1, 25}},
    {Start::At80Row25,           28, {80, 25}, kNone,    0, false, 0, {80, 25}},
    {Start::At80Row25,           29, {79, 25}, kNone,    0, false, 0, {79, 25}},
    {Start::At80Row25,           30, {80, 24}, kNone,    0, false, 0, {80, 24}},
    {Start::At80Row25,           31, {80, 25}, kNone,    0, false, 0, {80, 25}},

    {Start::AfterGlyph80Row25,    4, {2, 25},  {1, 25},  1, false, 0, {2, 25}},
    {Start::AfterGlyph80Row25,    7, {80, 25}, kNone,    0, false, 1, {1, 25}},
    {Start::AfterGlyph80Row25,    8, {2, 25},  {1, 25},  1, false, 0, {2, 25}},
    {Start::AfterGlyph80Row25,    9, {80, 25}, kNone,    0, false, 0, {80, 25}},
    {Start::AfterGlyph80Row25,   10, {1, 25},  kNone,    1, false, 0, {1, 25}},
    {Start::AfterGlyph80Row25,   11, {1, 1},   kNone,    0, false, 0, {1, 1}},
    {Start::AfterGlyph80Row25,   12, {1, 1},   kNone,    0, true,  0, {1, 1}},
    {Start::AfterGlyph80Row25,   13, {1, 25},  kNone,    1, false, 0, {1, 25}},
    {Start::AfterGlyph80Row25,   28, {80, 25}, kNone,    0, false, 0, {80, 25}},
    {Start::AfterGlyph80Row25,   29, {79, 25}, kNone,    0, false, 0, {79, 25}},
    {Start::AfterGlyph80Row25,   30, {80, 24}, kNone,    0, false, 0, {80, 24}},
    {Start::AfterGlyph80Row25,   31, {80, 25}, kNone,    0, false, 0, {80, 25}},
};

class KelmoDriverCodes : public testing::TestWithParam<Case> {};

TEST_P(KelmoDriverCodes, ActsAsItsRunTimeDoes) { Check(KelmoDriver(), GetParam()); }

INSTANTIATE_TEST_SUITE_P(Kelmo, KelmoDriverCodes, testing::ValuesIn(kKelmoCases),
                         [](const testing::TestParamInfo<Case>& param) { return CaseName(param.param); });

// rastu's console device and vondi's screen module: four controls and an
// immediate wrap. kelmo's other controls (9, 11, 12, 28 to 31) are glyphs
// here, so a patched 0B shows as the male sign.
const std::vector<Case> kConsoleCases = {
    // start                    code cursor    glyph     scr  clear  bell next
    {Start::At80Row12,            0, {1, 13},  {80, 12}, 0, false, 0, {1, 13}},
    {Start::At80Row12,            4, {1, 13},  {80, 12}, 0, false, 0, {1, 13}},
    {Start::At80Row12,            7, {80, 12}, kNone,    0, false, 1, {80, 12}},
    {Start::At80Row12,            8, {79, 12}, kNone,    0, false, 0, {79, 12}},
    {Start::At80Row12,            9, {1, 13},  {80, 12}, 0, false, 0, {1, 13}},
    {Start::At80Row12,           10, {80, 13}, kNone,    0, false, 0, {80, 13}},
    {Start::At80Row12,           11, {1, 13},  {80, 12}, 0, false, 0, {1, 13}},
    {Start::At80Row12,           12, {1, 13},  {80, 12}, 0, false, 0, {1, 13}},
    {Start::At80Row12,           13, {1, 12},  kNone,    0, false, 0, {1, 12}},
    {Start::At80Row12,           28, {1, 13},  {80, 12}, 0, false, 0, {1, 13}},
    {Start::At80Row12,           29, {1, 13},  {80, 12}, 0, false, 0, {1, 13}},
    {Start::At80Row12,           30, {1, 13},  {80, 12}, 0, false, 0, {1, 13}},
    {Start::At80Row12,           31, {1, 13},  {80, 12}, 0, false, 0, {1, 13}},

    // After a glyph in column 80 the cursor is already on the next row.
    {Start::AfterGlyph80Row12,    4, {2, 13},  {1, 13},  0, false, 0, {2, 13}},
    {Start::AfterGlyph80Row12,    7, {1, 13},  kNone,    0, false, 1, {1, 13}},
    {Start::AfterGlyph80Row12,    8, {1, 13},  kNone,    0, false, 0, {1, 13}},
    {Start::AfterGlyph80Row12,   10, {1, 14},  kNone,    0, false, 0, {1, 14}},
    {Start::AfterGlyph80Row12,   13, {1, 13},  kNone,    0, false, 0, {1, 13}},

    // A glyph in column 80 of row 25 scrolls at once.
    {Start::At80Row25,            4, {1, 25},  {80, 24}, 1, false, 0, {1, 25}},
    {Start::At80Row25,            7, {80, 25}, kNone,    0, false, 1, {80, 24}},
    {Start::At80Row25,            8, {79, 25}, kNone,    0, false, 0, {79, 25}},
    {Start::At80Row25,            9, {1, 25},  {80, 24}, 1, false, 0, {1, 25}},
    {Start::At80Row25,           10, {80, 25}, kNone,    1, false, 0, {80, 24}},
    {Start::At80Row25,           11, {1, 25},  {80, 24}, 1, false, 0, {1, 25}},
    {Start::At80Row25,           12, {1, 25},  {80, 24}, 1, false, 0, {1, 25}},
    {Start::At80Row25,           13, {1, 25},  kNone,    0, false, 0, {1, 25}},
    {Start::At80Row25,           31, {1, 25},  {80, 24}, 1, false, 0, {1, 25}},

    {Start::AfterGlyph80Row25,    4, {2, 25},  {1, 25},  0, false, 0, {2, 25}},
    {Start::AfterGlyph80Row25,    7, {1, 25},  kNone,    0, false, 1, {1, 25}},
    {Start::AfterGlyph80Row25,    8, {1, 25},  kNone,    0, false, 0, {1, 25}},
    {Start::AfterGlyph80Row25,   10, {1, 25},  kNone,    1, false, 0, {1, 25}},
    {Start::AfterGlyph80Row25,   13, {1, 25},  kNone,    0, false, 0, {1, 25}},
};

struct NamedDriver {
    const char* name;
    Driver (*make)();
};

void PrintTo(const NamedDriver& driver, std::ostream* out) { *out << driver.name; }

class ConsoleDriverCodes : public testing::TestWithParam<std::tuple<NamedDriver, Case>> {};

TEST_P(ConsoleDriverCodes, ActsAsTheConsoleDoes) {
    Check(std::get<0>(GetParam()).make(), std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(RastuAndVondi, ConsoleDriverCodes,
                         testing::Combine(testing::Values(NamedDriver{"rastu", RastuDriver},
                                                          NamedDriver{"vondi", VondiDriver}),
                                          testing::ValuesIn(kConsoleCases)),
                         [](const testing::TestParamInfo<std::tuple<NamedDriver, Case>>& param) {
                             return std::string(std::get<0>(param.param).name) + "_" +
                                    CaseName(std::get<1>(param.param));
                         });

// The whole fill on each driver's screen model: 1840 copies of the code from
// a cleared screen fill rows 1 to 23 exactly and nothing scrolls; only the
// cursor differs, on the last glyph with the deferred wrap and at the start
// of row 24 with the immediate one.
struct Fill {
    const char* name;
    Driver (*make)();
    std::uint8_t code;
    Pos cursor;
};

void PrintTo(const Fill& fill, std::ostream* out) { *out << fill.name; }

class FillOnModel : public testing::TestWithParam<Fill> {};

TEST_P(FillOnModel, Fills23RowsWithoutScrolling) {
    const Fill& fill = GetParam();
    Screen screen(fill.make());
    screen.Clear();
    screen.TakeEvents();
    for (int i = 0; i < 1840; ++i) screen.Write(fill.code);
    for (int row = 1; row <= 23; ++row) EXPECT_EQ(screen.RowCodes(row), std::string(80, static_cast<char>(fill.code)));
    EXPECT_EQ(screen.RowCodes(24), std::string(80, ' '));
    EXPECT_EQ(screen.RowCodes(25), std::string(80, ' '));
    EXPECT_EQ(screen.column(), fill.cursor.column);
    EXPECT_EQ(screen.row(), fill.cursor.row);
    EXPECT_EQ(screen.TakeEvents().scrolls, 0);
}

INSTANTIATE_TEST_SUITE_P(Samples, FillOnModel,
                         testing::Values(Fill{"kelmo", KelmoDriver, 0x04, {80, 23}},
                                         Fill{"rastu", RastuDriver, '*', {1, 24}},
                                         Fill{"vondi", VondiDriver, 0x0C, {1, 24}},
                                         Fill{"vondi_patched", VondiDriver, 0x0B, {1, 24}}),
                         [](const testing::TestParamInfo<Fill>& param) { return std::string(param.param.name); });

}  // namespace
