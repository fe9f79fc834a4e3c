// What the learner should see, as rows of UTF-8 text with trailing blanks
// trimmed, the way the terminal tests read the screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/cp437.h"
#include "tests/support/page_layout.h"
#include "viewer/chapter_viewer.h"

// Code-page-437 text as the glyphs a UTF-8 terminal shows.
inline std::string Glyphs(std::string_view codes) {
    std::string out;
    for (char c : codes) cp437::AppendUtf8(out, static_cast<std::uint8_t>(c));
    return out;
}

inline std::string Visible(std::string_view view) {
    std::string text(view);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

inline const std::string kMale = "\u2642";

// Row 1 of every page: 34 male signs, " TORVA ", 34 male signs, 5 blanks.
inline std::string BannerRow() {
    std::string row;
    for (int i = 0; i < 34; ++i) row += kMale;
    row += " TORVA ";
    for (int i = 0; i < 34; ++i) row += kMale;
    return row;
}

inline std::string_view PromptText(PromptKind kind) {
    switch (kind) {
        case PromptKind::FirstPage: return "PLEASE PRESS \"C\" (CONTINUE) OR \"Q\" (QUIT)  ";
        case PromptKind::MiddlePage: return "PLEASE PRESS \"C\" (CONTINUE), \"B\" (GO BACK A PAGE) OR \"Q\" (QUIT)";
        case PromptKind::LastPage: break;
    }
    return "PLEASE PRESS \"B\" (GO BACK A PAGE) OR \"Q\" (QUIT)";
}

inline int PromptColumn(PromptKind kind) { return kind == PromptKind::FirstPage ? 10 : 5; }

// The prompt's row as the terminal shows it, trailing blanks trimmed.
inline std::string PromptRow(PromptKind kind) {
    return std::string(static_cast<std::size_t>(PromptColumn(kind) - 1), ' ') + Visible(PromptText(kind));
}

inline constexpr std::string_view kReplyError = "Please press \"Q\" or \"C\"";

// The 25 rows of a page at its prompt, every quiz answered with the same short
// answer.
inline std::vector<std::string> ExpectedPage(const Page& page, const std::string& answer) {
    std::vector<std::string> rows(25);
    rows[0] = BannerRow();
    std::size_t r = 2;
    for (const std::string& row : BodyRows(page, answer)) rows[r++] = Visible(Glyphs(row));
    rows[23] = PromptRow(page.promptKind);
    return rows;
}
