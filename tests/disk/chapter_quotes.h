// What the chapters quote of the course disk, read from their rows: a size
// in CX, a search command and its result, the byte counts the debugger
// writes. The rows themselves come from the chapter scripts this build
// links.
#pragma once

#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chapters/scripts.h"
#include "tests/support/debugger_output.h"

namespace quotes {

using debugger_output::Address;
using debugger_output::ParseAddress;
using debugger_output::ParseHex;
using debugger_output::Words;

// A row of a chapter, named the way a learner would find it.
struct Where {
    const ChapterScript* script;
    const char* chapter;  // for messages: "chapter 9"
    int page;
    int row;
};

inline std::string RowAt(const Where& where) { return debugger_output::Row(*where.script, where.page, where.row); }

inline std::string Place(const Where& where) {
    return std::string(where.chapter) + " page " + std::to_string(where.page) + " row " + std::to_string(where.row);
}

inline std::string Describe(const Where& where) { return Place(where) + ": \"" + RowAt(where) + "\""; }

// The value of "CX 0D40" (anything may follow the value).
inline std::optional<unsigned> CxValue(std::string_view row) {
    std::vector<std::string> w = Words(row);
    if (w.size() < 2 || w[0] != "CX") return std::nullopt;
    return ParseHex(w[1]);
}

// The count of "Writing 0037 bytes".
inline std::optional<unsigned> WritingCount(std::string_view row) {
    std::vector<std::string> w = Words(row);
    if (w.size() != 3 || w[0] != "Writing" || (w[2] != "bytes" && w[2] != "Bytes")) return std::nullopt;
    return ParseHex(w[1]);
}

// "S 0000 L 0D40 0C" (with or without the prompt's "-"): a search for one byte.
struct Search {
    unsigned start = 0;
    unsigned length = 0;
    std::uint8_t byte = 0;
};

inline std::optional<Search> ParseSearch(std::string_view row) {
    std::vector<std::string> w = Words(row);
    if (w.size() != 5 || (w[0] != "S" && w[0] != "-S") || w[2] != "L") return std::nullopt;
    auto start = ParseHex(w[1]), length = ParseHex(w[3]), byte = ParseHex(w[4]);
    if (!start || !length || !byte || *byte > 0xFF) return std::nullopt;
    return Search{*start, *length, static_cast<std::uint8_t>(*byte)};
}

// The first decimal number in a row's text after its first word, as in
// "115E:0124   (17 other locations are found as well ...)" or "yields over
// 1800 hits".
inline std::optional<unsigned> NumberAfter(std::string_view row, std::string_view lead) {
    std::size_t at = row.find(lead);
    if (at == std::string_view::npos) return std::nullopt;
    at += lead.size();
    while (at < row.size() && !std::isdigit(static_cast<unsigned char>(row[at]))) ++at;
    if (at == row.size()) return std::nullopt;
    unsigned value = 0;
    while (at < row.size() && std::isdigit(static_cast<unsigned char>(row[at]))) {
        value = value * 10 + static_cast<unsigned>(row[at++] - '0');
    }
    return value;
}

// The address that a search result row starts with.
inline std::optional<Address> ResultAddress(std::string_view row) {
    std::vector<std::string> w = Words(row);
    if (w.empty()) return std::nullopt;
    return ParseAddress(w[0]);
}

}  // namespace quotes
