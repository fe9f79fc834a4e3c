// A terminal emulator in memory (libvterm) to feed the renderer's bytes to,
// and the check that it shows what the screen model holds.
#pragma once

#include <vterm.h>

#include <sstream>
#include <string>

#include "console/cp437.h"
#include "console/screen.h"

class Emulator {
public:
    Emulator(int rows, int columns, bool utf8 = true) : vt_(vterm_new(rows, columns)) {
        vterm_set_utf8(vt_, utf8 ? 1 : 0);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~Emulator() { vterm_free(vt_); }
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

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

// The character a terminal should show for a code, written in an encoding.
inline char32_t ShownAs(std::uint8_t code, cp437::Encoding encoding) {
    char32_t ch = cp437::ToUnicode(code);
    if (encoding == cp437::Encoding::Utf8) return ch;
    if (encoding == cp437::Encoding::Latin1 && ch >= 0xA0 && ch <= 0xFF) return ch;
    return static_cast<unsigned char>(cp437::StandIn(code));
}

// Compares every cell of the 80x25 model, and the blank rest of a larger
// terminal, and the cursor. Empty when they agree; else what differs.
inline std::string DifferenceFromModel(const Emulator& emulator, const Screen& screen, int rows, int columns,
                                       cp437::Encoding encoding = cp437::Encoding::Utf8) {
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= columns; ++c) {
            char32_t want = (r <= Screen::kRows && c <= Screen::kColumns) ? ShownAs(screen.cell(c, r), encoding) : U' ';
            if (emulator.Cell(c, r) != want) {
                std::ostringstream out;
                out << "cell column " << c << " row " << r << " shows U+" << std::hex
                    << static_cast<unsigned>(emulator.Cell(c, r)) << " for U+" << static_cast<unsigned>(want);
                return out.str();
            }
        }
    }
    VTermPos cursor = emulator.Cursor();
    if (cursor.col + 1 != screen.column() || cursor.row + 1 != screen.row()) {
        std::ostringstream out;
        out << "cursor at column " << cursor.col + 1 << " row " << cursor.row + 1 << ", model at column "
            << screen.column() << " row " << screen.row();
        return out.str();
    }
    return {};
}
