// The rows a page body fills, as the viewer lays it out with every quiz
// answer typed short: the one view of a page that the tests read rows from.
#include <string>
#include <variant>
#include <vector>

#include "tests/content/expect.h"

std::vector<std::string> BodyRows(const Page& page) {
    std::vector<std::string> rows;
    for (const BodyItem& item : page.items) {
        if (const auto* text = std::get_if<TextLine>(&item)) {
            rows.emplace_back(text->text);
        } else if (std::holds_alternative<BlankLine>(item)) {
            rows.emplace_back();
        } else {
            const auto& quiz = std::get<QuizItem>(item);
            for (std::string_view line : quiz.questionLines) rows.emplace_back(line);
            rows.emplace_back(quiz.feedbackLine);
        }
    }
    return rows;
}
