// The renderer's colours against a terminal emulator: a cell of attribute 07
// is drawn in the terminal's own colours, any other in the PC's colour of its
// attribute (blinking off: the top bit is a bright background); a screen of
// attribute 07 alone sends no colour at all.
#include <gtest/gtest.h>
#include <vterm.h>

#include <random>
#include <regex>
#include <string>

#include "console/render.h"

namespace {

// The terminal's colour number of a PC colour (blue 1, red 4 on the PC).
int TerminalColour(int pc) {
    static constexpr int kMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return kMap[pc & 7] + (pc & 8);
}

class Emulator {
public:
    Emulator() : vt_(vterm_new(25, 80)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~Emulator() { vterm_free(vt_); }
    void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
    VTermScreenCell Cell(int column, int row) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
        return cell;
    }

private:
    VTerm* vt_;
    VTermScreen* screen_;
};

::testing::AssertionResult SameColours(const Emulator& emulator, const Screen& screen) {
    for (int row = 1; row <= Screen::kRows; ++row) {
        for (int column = 1; column <= Screen::kColumns; ++column) {
            VTermScreenCell cell = emulator.Cell(column, row);
            std::uint8_t attribute = screen.attribute(column, row);
            bool ok;
            if (attribute == Screen::kDefaultAttribute) {
                ok = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) && VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
            } else {
                ok = VTERM_COLOR_IS_INDEXED(&cell.fg) && VTERM_COLOR_IS_INDEXED(&cell.bg) &&
                     cell.fg.indexed.idx == TerminalColour(attribute & 15) &&
                     cell.bg.indexed.idx == TerminalColour(attribute >> 4);
            }
            if (!ok)
                return ::testing::AssertionFailure() << "column " << column << " row " << row << " attribute "
                                                     << std::hex << int(attribute);
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(RenderColours, CellsShowTheirAttributesColours) {
    std::mt19937 random(20261224);
    Emulator emulator;
    Screen screen;
    Renderer renderer;
    for (int step = 0; step < 200; ++step) {
        for (int i = 0, n = static_cast<int>(random() % 40); i < n; ++i) {
            int column = 1 + static_cast<int>(random() % 80), row = 1 + static_cast<int>(random() % 25);
            auto attribute = static_cast<std::uint8_t>(random() % 3 == 0 ? Screen::kDefaultAttribute : random() % 256);
            screen.SetCell(column, row, static_cast<std::uint8_t>(random() % 256), attribute);
        }
        switch (random() % 8) {
            case 0: screen.ScrollUp(1 + static_cast<int>(random() % 3)); break;
            case 1: screen.Clear(); break;
            default: break;
        }
        emulator.Feed(renderer.Render(screen));
        ASSERT_TRUE(SameColours(emulator, screen)) << "step " << step;
    }
}

// The chapters' screens: no colour is ever set, nor reset.
TEST(RenderColours, DefaultAttributeSendsNoColour) {
    Screen screen;
    Renderer renderer;
    std::string sent = renderer.Render(screen);
    for (int i = 0; i < 30; ++i) {
        screen.Write("A line of text with glyphs \x0B\x0C\x04 in it.\r\n");
        sent += renderer.Render(screen);
    }
    screen.Clear();
    sent += renderer.Render(screen);
    EXPECT_FALSE(std::regex_search(sent, std::regex("\x1b\\[[0-9;]*m")));
}

// Between updates the terminal's colours are its own again, so that what the
// shell writes after the program is not coloured.
TEST(RenderColours, ColoursAreResetAtTheEndOfAnUpdate) {
    Screen screen;
    Renderer renderer;
    renderer.Render(screen);
    screen.SetCell(5, 5, 'X', 0x4E);
    std::string sent = renderer.Render(screen);
    EXPECT_EQ(sent, "\x1b[5;5H\x1b[93;41mX\x1b[m\x1b[H");
}

}  // namespace
