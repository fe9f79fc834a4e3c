// The screen drivers of the three samples' run times. Each is the console's
// screen with its own table of control codes and its own way of wrapping, so
// the samples differ only there.
#pragma once

#include "console/screen.h"

// kelmo's run time: 7 bell, 9 tab to the next column 8n+1, 10 and 13 a new
// line, 11 home, 12 clear and home, 28 to 31 right, left, up and down. Every
// other code below 32, 8 included, is a glyph. The wrap is deferred: a glyph
// in column 80 leaves the cursor there, and only the next glyph goes on to
// column 1 of the next row, so a full last row does not move the cursor off it.
inline Driver KelmoDriver() {
    Driver d;
    d.controls[7] = Control::Bell;
    d.controls[9] = Control::Tab;
    d.controls[10] = Control::NewLine;
    d.controls[11] = Control::Home;
    d.controls[12] = Control::ClearHome;
    d.controls[13] = Control::NewLine;
    d.controls[28] = Control::Right;
    d.controls[29] = Control::Left;
    d.controls[30] = Control::Up;
    d.controls[31] = Control::Down;
    d.deferredWrap = true;
    return d;
}

// rastu's standard output, when it is the terminal itself, is the console
// device: its bytes go onto the screen by the chapter programs' rules.
inline Driver RastuDriver() { return Driver::Console(); }

// vondi's screen module knows the same four controls as the console (7 bell,
// 8 back one column, 10 line feed, 13 carriage return) and wraps at once after
// column 80; 11 and 12 are glyphs, so a patched fill byte always shows.
inline Driver VondiDriver() { return Driver::Console(); }
