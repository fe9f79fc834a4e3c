// Where a page body's items land, as the viewer lays them out: the one place
// the tests read the rule "a text or blank line takes a row, a quiz item its
// question lines and one row for its feedback" from.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "viewer/chapter_viewer.h"

// The rows an item takes, when its answer ends before column 80.
inline int RowsOf(const BodyItem& item) {
    if (const auto* quiz = std::get_if<QuizItem>(&item)) return static_cast<int>(quiz->questionLines.size()) + 1;
    return 1;
}

// One item of a body and the first row it takes (the body starts on row 3).
struct PlacedItem {
    const BodyItem* item;
    int row;
};

inline std::vector<PlacedItem> PlaceItems(const Page& page) {
    std::vector<PlacedItem> placed;
    int row = 3;
    for (const BodyItem& item : page.items) {
        placed.push_back({&item, row});
        row += RowsOf(item);
    }
    return placed;
}

// The last row a body takes (2 for an empty one).
inline int LastBodyRow(const Page& page) {
    int row = 2;
    for (const BodyItem& item : page.items) row += RowsOf(item);
    return row;
}

// The rows a body fills from row 3 on, each quiz question's last line
// followed by the answer typed.
inline std::vector<std::string> BodyRows(const Page& page, std::string_view answer = {}) {
    std::vector<std::string> rows;
    for (const BodyItem& item : page.items) {
        if (const auto* text = std::get_if<TextLine>(&item)) {
            rows.emplace_back(text->text);
        } else if (std::holds_alternative<BlankLine>(item)) {
            rows.emplace_back();
        } else {
            const auto& quiz = std::get<QuizItem>(item);
            for (std::string_view line : quiz.questionLines) rows.emplace_back(line);
            rows.back() += answer;
            rows.emplace_back(quiz.feedbackLine);
        }
    }
    return rows;
}
