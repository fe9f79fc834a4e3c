#include "console/screen.h"

#include <algorithm>

Driver Driver::Console() {
    Driver d;
    d.controls[7] = Control::Bell;
    d.controls[8] = Control::Backspace;
    d.controls[10] = Control::LineFeed;
    d.controls[13] = Control::CarriageReturn;
    return d;
}

Screen::Screen(const Driver& driver) : driver_(driver) {
    cells_.fill(' ');
    attributes_.fill(kDefaultAttribute);
}

void Screen::Clear() {
    cells_.fill(' ');
    attributes_.fill(kDefaultAttribute);
    column_ = row_ = 1;
    wrapPending_ = false;
    events_.scrolls = 0;
    events_.cleared = true;
}

void Screen::MoveCursor(int column, int row) {
    if (column < 1 || column > kColumns || row < 1 || row > kRows) return;
    column_ = column;
    row_ = row;
    wrapPending_ = false;
}

void Screen::ScrollUp() {
    std::copy(cells_.begin() + kColumns, cells_.end(), cells_.begin());
    std::fill(cells_.end() - kColumns, cells_.end(), ' ');
    std::copy(attributes_.begin() + kColumns, attributes_.end(), attributes_.begin());
    std::fill(attributes_.end() - kColumns, attributes_.end(), kDefaultAttribute);
    ++events_.scrolls;
}

void Screen::ScrollUp(int rows) {
    for (int i = 0; i < rows && i < kRows; ++i) ScrollUp();
}

void Screen::LineFeed() {
    if (row_ < kRows) {
        ++row_;
    } else {
        ScrollUp();
    }
}

void Screen::PutGlyph(std::uint8_t code) {
    if (wrapPending_) {
        wrapPending_ = false;
        column_ = 1;
        LineFeed();
    }
    cells_[Index(column_, row_)] = code;
    attributes_[Index(column_, row_)] = kDefaultAttribute;
    if (column_ < kColumns) {
        ++column_;
    } else if (driver_.deferredWrap) {
        wrapPending_ = true;
    } else {
        column_ = 1;
        LineFeed();
    }
}

void Screen::Write(std::uint8_t code) {
    Control control = driver_.controls[code];
    if (control == Control::Glyph) {
        PutGlyph(code);
    } else {
        Act(control);
    }
}

void Screen::Act(Control control) {
    // A bell leaves the cursor where it is, a wrap still to come included;
    // every other control moves it from the column it stands on.
    if (control != Control::Bell) wrapPending_ = false;
    switch (control) {
        case Control::Glyph: break;
        case Control::Bell: ++events_.bells; break;
        case Control::Backspace:
        case Control::Left:
            if (column_ > 1) --column_;
            break;
        case Control::LineFeed: LineFeed(); break;
        case Control::CarriageReturn: column_ = 1; break;
        case Control::NewLine:
            column_ = 1;
            LineFeed();
            break;
        case Control::Tab: column_ = std::min(kColumns, (column_ - 1) / 8 * 8 + 9); break;
        case Control::Home: column_ = row_ = 1; break;
        case Control::ClearHome: Clear(); break;
        case Control::Right:
            if (column_ < kColumns) ++column_;
            break;
        case Control::Up:
            if (row_ > 1) --row_;
            break;
        case Control::Down:
            if (row_ < kRows) ++row_;
            break;
    }
}

void Screen::Write(std::string_view text) {
    for (char c : text) Write(static_cast<std::uint8_t>(c));
}

std::string Screen::RowCodes(int row) const {
    auto begin = cells_.begin() + static_cast<std::ptrdiff_t>(Index(1, row));
    return std::string(begin, begin + kColumns);
}

Screen::Events Screen::TakeEvents() {
    Events taken = events_;
    events_ = Events{};
    return taken;
}
