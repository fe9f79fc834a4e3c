// Waits on what a learner sees in a pseudo-terminal: a whole screen of rows,
// or a chapter page at its prompt.
#pragma once

#include <string>
#include <vector>

#include "console/render.h"
#include "tests/support/pty_program.h"
#include "tests/support/screen_text.h"

// Waits until the 25 rows read as given (and the cursor stands there, when a
// position is given).
inline bool WaitForRows(PtyProgram& program, const std::vector<std::string>& rows, int column = 0, int row = 0) {
    return program.WaitFor([&] {
        for (int r = 1; r <= 25; ++r)
            if (program.Row(r) != rows[static_cast<std::size_t>(r - 1)]) return false;
        return column == 0 || (program.CursorColumn() == column && program.CursorRow() == row);
    });
}

// Waits for a page at its prompt: all 25 rows as the script draws them, every
// quiz answered with `answer`, and the cursor on row 25. Nothing less tells
// a new page from the one before it, which had the same prompt.
inline bool AtPage(PtyProgram& program, const Page& page, const std::string& answer = "T") {
    return WaitForRows(program, ExpectedPage(page, answer), 1, 25);
}

inline bool AtPage(PtyProgram& program, const ChapterScript& script, int page, const std::string& answer = "T") {
    return AtPage(program, script.pages[static_cast<std::size_t>(page - 1)], answer);
}

// Waits until the terminal shows the size notice for its size, line for
// line as the console lays it out, and nothing below it.
inline bool ShowsSizeNotice(PtyProgram& program, int columns, int rows) {
    std::vector<std::string> lines = SizeNoticeLines(columns, rows, "Ctrl-C");
    return program.WaitFor([&] {
        for (int r = 1; r <= rows; ++r) {
            std::string want = r <= static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(r - 1)] : "";
            if (program.Row(r) != want) return false;
        }
        return true;
    });
}
