// Looking inside single rows of a chapter page, as the viewer lays them out:
// a value named within a sentence, a field that stands at a fixed column, a
// register's value in a debugger display, a number written in binary.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/page_layout.h"

// The text of one body row (the body starts on row 3), or an empty string when
// the page has no such row.
inline std::string RowText(const ChapterScript& script, int page, int row) {
    if (page < 1 || page > static_cast<int>(script.pages.size())) return {};
    auto rows = BodyRows(script.pages[static_cast<std::size_t>(page - 1)]);
    if (row < 3 || row - 3 >= static_cast<int>(rows.size())) return {};
    return rows[static_cast<std::size_t>(row - 3)];
}

// Text that must stand in a row: from the given column (1-based), or anywhere
// in the row when the column is 0.
struct TextInRow {
    int page;
    int row;
    int column;
    std::string_view text;
};

inline bool HasTextInRow(const ChapterScript& script, const TextInRow& want) {
    std::string row = RowText(script, want.page, want.row);
    if (want.column == 0) return row.find(want.text) != std::string::npos;
    auto at = static_cast<std::size_t>(want.column - 1);
    return row.size() >= at + want.text.size() && row.compare(at, want.text.size(), want.text) == 0;
}

// A row built from fields that each start at a given column (1-based), with
// spaces between them.
struct Field {
    int column;
    std::string_view text;
};

inline std::string RowFromFields(std::initializer_list<Field> fields) {
    std::string row;
    for (const Field& field : fields) {
        row.resize(static_cast<std::size_t>(field.column - 1), ' ');
        row += field.text;
    }
    return row;
}

// The words of a row, split at spaces.
inline std::vector<std::string> Words(std::string_view row) {
    std::vector<std::string> words;
    for (std::size_t at = 0; at < row.size();) {
        std::size_t end = row.find(' ', at);
        if (end == std::string_view::npos) end = row.size();
        if (end > at) words.emplace_back(row.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

// The value that a register display row gives a register, read from the four
// hexadecimal digits after "AX=" and the like; -1 when the row names no such
// register.
inline long RegisterValue(std::string_view row, std::string_view name) {
    std::string key = std::string(name) + "=";
    std::size_t at = row.find(key);
    if (at == std::string_view::npos || at + key.size() + 4 > row.size()) return -1;
    return std::stol(std::string(row.substr(at + key.size(), 4)), nullptr, 16);
}

// The value typed after the debugger's colon, as in ":000C".
inline long ColonValue(std::string_view row) {
    if (row.size() < 2 || row[0] != ':') return -1;
    return std::stol(std::string(row.substr(1)), nullptr, 16);
}

// A value written as the given number of binary digits, most significant
// first, in groups of four separated by one space.
inline std::string Binary(unsigned long value, int digits) {
    std::string text;
    for (int bit = digits - 1; bit >= 0; --bit) {
        text += (value >> bit) & 1 ? '1' : '0';
        if (bit > 0 && bit % 4 == 0) text += ' ';
    }
    return text;
}

// A value as the debugger writes a word: four upper-case hexadecimal digits.
inline std::string Hex4(long value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(4, '0');
    for (int i = 3; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    return text;
}
