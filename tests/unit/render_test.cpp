// The renderer against a real terminal emulator: whatever the screen model
// goes through, the bytes it sends make the emulator show the same 25 rows and
// the same cursor, in an 80x25 terminal and in a larger one.
#include <gtest/gtest.h>
#include <vterm.h>

#include <random>
#include <string>

#include "console/cp437.h"
#include "console/render.h"

namespace {

class Emulator {
public:
    Emulator(int rows, int columns) : vt_(vterm_new(rows, columns)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~Emulator() { vterm_free(vt_); }
    void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
    char32_t Cell(int column, int row) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
        return cell.chars[0] ? cell.chars[0] : U' ';
    }
    VTermPos Cursor() const {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return pos;
    }

private:
    VTerm* vt_;
    VTermScreen* screen_;
};

// Compares every cell of the 80x25 model, and the blank rest of a larger
// terminal, and the cursor.
::testing::AssertionResult SameAsModel(const Emulator& emulator, const Screen& screen, int rows, int columns) {
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= columns; ++c) {
            char32_t want = (r <= Screen::kRows && c <= Screen::kColumns) ? cp437::ToUnicode(screen.cell(c, r)) : U' ';
            if (emulator.Cell(c, r) != want)
                return ::testing::AssertionFailure() << "cell column " << c << " row " << r << " shows U+" << std::hex
                                                     << static_cast<unsigned>(emulator.Cell(c, r)) << " for U+"
                                                     << static_cast<unsigned>(want);
        }
    }
    VTermPos cursor = emulator.Cursor();
    if (cursor.col + 1 != screen.column() || cursor.row + 1 != screen.row())
        return ::testing::AssertionFailure() << "cursor at column " << cursor.col + 1 << " row " << cursor.row + 1
                                             << ", model at column " << screen.column() << " row " << screen.row();
    return ::testing::AssertionSuccess();
}

class RenderAgreement : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(RenderAgreement, RandomOperationsLeaveTheTerminalAsTheModel) {
    auto [rows, columns] = GetParam();
    std::mt19937 random(20261222);
    for (int round = 0; round < 40; ++round) {
        Emulator emulator(rows, columns);
        Screen screen;
        Renderer renderer;
        for (int step = 0; step < 60; ++step) {
            int operations = 1 + static_cast<int>(random() % 6);
            for (int o = 0; o < operations; ++o) {
                switch (random() % 10) {
                    case 0: screen.Clear(); break;
                    case 1:
                        screen.MoveCursor(1 + static_cast<int>(random() % 80), 1 + static_cast<int>(random() % 25));
                        break;
                    case 2: screen.Write("\r\n"); break;
                    case 3: screen.Write(std::string(1 + random() % 100, static_cast<char>(32 + random() % 95))); break;
                    case 4: screen.Write(static_cast<std::uint8_t>(random() % 256)); break;
                    case 5: screen.MoveCursor(1, 25); screen.Write(std::string(random() % 3, '\n')); break;
                    default: {
                        std::string text;
                        for (int i = 0, n = static_cast<int>(random() % 12); i < n; ++i)
                            text += static_cast<char>(random() % 4 == 0 ? random() % 256 : 32 + random() % 95);
                        screen.Write(text);
                    }
                }
            }
            emulator.Feed(renderer.Render(screen));
            ASSERT_TRUE(SameAsModel(emulator, screen, rows, columns)) << "round " << round << " step " << step;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RenderAgreement, testing::Values(std::pair{25, 80}, std::pair{40, 120}),
                         [](const testing::TestParamInfo<std::pair<int, int>>& param) {
                             return std::to_string(param.param.second) + "x" + std::to_string(param.param.first);
                         });

TEST(Render, AnInvalidatedTerminalIsDrawnAgainInFull) {
    Emulator emulator(25, 80);
    Screen screen;
    Renderer renderer;
    screen.Write("some text");
    emulator.Feed(renderer.Render(screen));
    emulator.Feed("\x1b[H\x1b[2Jgarbage");  // the terminal lost its content
    renderer.Invalidate();
    emulator.Feed(renderer.Render(screen));
    EXPECT_TRUE(SameAsModel(emulator, screen, 25, 80));
}

TEST(Render, NothingChangedSendsNothing) {
    Screen screen;
    Renderer renderer;
    screen.Write("abc");
    renderer.Render(screen);
    EXPECT_EQ(renderer.Render(screen), "");
}

TEST(Render, BellsRingAsTheyWereWritten) {
    Screen screen;
    Renderer renderer;
    renderer.Render(screen);
    screen.Write("\a\a");
    EXPECT_EQ(renderer.Render(screen), "\a\a");
}

}  // namespace
