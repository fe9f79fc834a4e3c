// What the content test checks of each chapter script: the layout the course
// fixes for it, page by page, and the rows it quotes exactly.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/page_layout.h"
#include "viewer/chapter_viewer.h"

// A row that must read exactly so (trailing spaces included) on a page as first
// drawn, quiz answers empty of width (feedback lines on the row below their
// question).
struct QuotedRow {
    int page;
    int row;
    std::string_view text;
};

// One quiz item as the course fixes it: where it starts, the number it opens
// with (its exact prefix, such as "1.  "), the number of spaces its last line
// ends with, its feedback line and how its answer is read.
struct QuizExpect {
    int page;
    int row;  // row of the first question line
    std::string_view prefix;
    int lines;           // question lines: 1 or 2
    int trailingSpaces;  // after the last question line's last non-blank
    std::string_view feedback;
    bool lineOnly = false;
};

struct ChapterExpect {
    std::string_view program;  // "chapter01"
    const ChapterScript* script;
    std::vector<int> lastBodyRows;  // one per page, in page order
    std::vector<QuotedRow> rows;
    std::vector<QuizExpect> quiz;  // every quiz item of the chapter, in order
    int assembleCommands = 0;      // A commands whose typed lines the chapter shows
};

// Test names and messages show a chapter by its program name.
inline void PrintTo(const ChapterExpect& expect, std::ostream* out) { *out << expect.program; }

// Each chapter's expectation file registers itself with this.
bool RegisterChapter(ChapterExpect expect);
const std::vector<ChapterExpect>& RegisteredChapters();
