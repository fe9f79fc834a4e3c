// The PC's screen: its text pages in video memory, the cursors, the
// teletype, scrolling, and the page shown mirrored into the console.
#include "machine/pc.h"

#include <algorithm>
#include <cstring>

#include "machine/pc_detail.h"

using namespace pc_detail;

std::uint8_t Pc::ActivePage() const { return memory.Read8(kBiosData, kActivePage) & 7; }

std::uint32_t Pc::PageBase(std::uint8_t page) const { return PageBase(page, Columns()); }

std::uint32_t Pc::PageBase(std::uint8_t page, int columns) const {
    return Memory::Physical(kVideo, 0) + static_cast<std::uint32_t>(page & 7) * (columns == 40 ? 0x800u : kPageBytes);
}

// 40 in the text modes 00 and 01, 80 in the others.
int Pc::Columns() const {
    std::uint8_t mode = memory.Read8(kBiosData, kVideoMode);
    return mode == 0 || mode == 1 ? 40 : 80;
}

std::uint16_t Pc::CursorWord(std::uint8_t page) const {
    return memory.Read16(kBiosData, static_cast<std::uint16_t>(kCursors + (page & 7) * 2));
}

void Pc::SetCursorWord(std::uint8_t page, std::uint8_t column, std::uint8_t row) {
    memory.Write16(kBiosData, static_cast<std::uint16_t>(kCursors + (page & 7) * 2), Word(row, column));
}

int Pc::cursorColumn() const { return std::min<int>(Lo(CursorWord(ActivePage())), Columns() - 1) + 1; }
int Pc::cursorRow() const { return std::min<int>(Hi(CursorWord(ActivePage())), 24) + 1; }

void Pc::SetCursor(int column, int row) {
    if (column < 1 || column > Columns() || row < 1 || row > 25) return;
    SetCursorWord(ActivePage(), static_cast<std::uint8_t>(column - 1), static_cast<std::uint8_t>(row - 1));
}

std::uint8_t Pc::CharAt(int column, int row) const {
    if (column > Columns()) return ' ';
    return memory.ReadPhysical(PageBase(ActivePage()) + static_cast<std::uint32_t>(((row - 1) * Columns() + column - 1) * 2));
}

std::uint8_t Pc::AttributeAt(int column, int row) const {
    if (column > Columns()) return Screen::kDefaultAttribute;
    return memory.ReadPhysical(PageBase(ActivePage()) + static_cast<std::uint32_t>(((row - 1) * Columns() + column - 1) * 2 + 1));
}

void Pc::ScrollWindow(std::uint8_t page, int lines, bool up, int top, int left, int bottom, int right,
                      std::uint8_t attribute) {
    const int columns = Columns();
    right = std::min(right, columns - 1);
    bottom = std::min(bottom, 24);
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    if (lines <= 0 || lines > height) lines = height;
    // Whole rows at a time: one copy when the window is as wide as the
    // screen (its rows lie end to end), one per row otherwise; then the
    // watched screen is marked written once.
    std::uint32_t base = PageBase(page);
    std::uint8_t* cells = memory.Raw() + base;
    const auto at = [&](int row) { return static_cast<std::size_t>((row * columns + left) * 2); };
    const std::size_t bytes = static_cast<std::size_t>(right - left + 1) * 2;
    const int kept = height - lines;
    if (kept > 0) {
        if (left == 0 && right == columns - 1) {
            int to = up ? top : top + lines, from = up ? top + lines : top;
            std::memmove(cells + at(to), cells + at(from), static_cast<std::size_t>(kept) * bytes);
        } else {
            for (int i = 0; i < kept; ++i) {
                int row = up ? top + i : bottom - i;
                std::memmove(cells + at(row), cells + at(up ? row + lines : row - lines), bytes);
            }
        }
    }
    for (int i = 0; i < lines; ++i) {
        std::uint8_t* cell = cells + at(up ? bottom - i : top + i);
        for (std::size_t c = 0; c < bytes; c += 2) {
            cell[c] = ' ';
            cell[c + 1] = attribute;
        }
    }
    memory.MarkWritten(base + static_cast<std::uint32_t>(at(top)),
                       static_cast<std::uint32_t>(at(bottom) + bytes - at(top)));
    if (up && page == ActivePage() && top == 0 && left == 0 && bottom == 24 && right == columns - 1 && lines < 25 &&
        attribute == Screen::kDefaultAttribute)
        scrolls_ += lines;
}

// Every character a program prints comes here: the mode, the page's place
// and the cursor are read once, and the cursor is kept in the BIOS's data
// (which nothing watches or guards) by plain stores.
void Pc::TeletypeOn(std::uint8_t page, std::uint8_t code, bool asGlyph) {
    const int width = Columns();
    const std::uint32_t base = PageBase(page, width);
    std::uint8_t* cursor = memory.Raw() + Memory::Physical(kBiosData, static_cast<std::uint16_t>(kCursors + (page & 7) * 2));
    int column = std::min<int>(cursor[0], width - 1), row = std::min<int>(cursor[1], 24);
    switch (asGlyph ? -1 : int{code}) {
        case 7: ++bells_; return;
        case 8:
            if (column > 0) --column;
            break;
        case 10: ++row; break;
        case 13: column = 0; break;
        default: {
            memory.WritePhysical(base + static_cast<std::uint32_t>((row * width + column) * 2), code);
            if (++column == width) {
                column = 0;
                ++row;
            }
        }
    }
    if (row > 24) {
        std::uint8_t attribute = memory.ReadPhysical(base + static_cast<std::uint32_t>((24 * width + column) * 2 + 1));
        ScrollWindow(page, 1, true, 0, 0, 24, width - 1, attribute);
        row = 24;
    }
    cursor[0] = static_cast<std::uint8_t>(column);
    cursor[1] = static_cast<std::uint8_t>(row);
}

void Pc::PutChar(std::uint8_t code) { TeletypeOn(ActivePage(), code); }

void Pc::VideoEcho::PutGlyph(std::uint8_t code) { pc_.TeletypeOn(pc_.ActivePage(), code, true); }

void Pc::VideoEcho::Act(Control control) {
    switch (control) {
        case Control::Backspace: pc_.PutChar(8); break;
        case Control::CarriageReturn: pc_.PutChar(13); break;
        case Control::LineFeed: pc_.PutChar(10); break;
        default: break;
    }
}

void Pc::Print(std::string_view text) {
    CheckConsoleKeys();
    for (char c : text) {
        PutChar(static_cast<std::uint8_t>(c));
        if (printerEcho_) PrintByte(static_cast<std::uint8_t>(c));
    }
}

void Pc::ClearScreen() {
    ScrollWindow(ActivePage(), 0, true, 0, 0, 24, 79, Screen::kDefaultAttribute);
    SetCursorWord(ActivePage(), 0, 0);
}

// The page shown into the console's screen, cell by cell where they differ,
// after the scrolls the teletype made, so that the terminal can scroll too.
void Pc::MirrorToScreen() {
    Screen& screen = console.screen();
    if (scrolls_ > 0) screen.ScrollUp(scrolls_);
    scrolls_ = 0;
    const std::uint8_t* page = memory.Raw() + PageBase(ActivePage());
    // In the 40-column modes each PC column takes two terminal columns: its
    // glyph, then a blank of the same attribute.
    const int width = Columns(), step = Screen::kColumns / width;
    for (int row = 1; row <= Screen::kRows; ++row) {
        for (int column = 1; column <= Screen::kColumns; ++column) {
            std::size_t at = static_cast<std::size_t>(((row - 1) * width + (column - 1) / step) * 2);
            std::uint8_t code = (column - 1) % step == 0 ? page[at] : ' ';
            if (screen.cell(column, row) != code || screen.attribute(column, row) != page[at + 1])
                screen.SetCell(column, row, code, page[at + 1]);
        }
    }
    screen.MoveCursor((cursorColumn() - 1) * step + 1, cursorRow());
    // The cursor is seen on the screen only: set past row 25 or column 80,
    // or switched off by its shape (bit 5 of the start line), it is not.
    std::uint16_t cursor = CursorWord(ActivePage());
    screen.SetCursorVisible(Hi(cursor) < 25 && Lo(cursor) < 80 &&
                            !(memory.Read16(kBiosData, kCursorShape) & 0x2000));
    if (bells_ > 0) screen.Ring();
    bells_ = 0;
}

void Pc::Show() {
    MirrorToScreen();
    shown_ = console.Flush();
    lastShow_ = Clock::now();
}
