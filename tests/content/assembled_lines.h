// The lines a chapter shows being typed at the A (assemble) command: each
// starts at the address the debugger offers, which is where the bytes of the
// line before it end. The length of a line is that of the 8086 encoding the
// debugger's assembler gives it (the shortest one), and for DB and DW the
// bytes and words they put into memory.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/content/debugger_output.h"
#include "tests/content/row_text.h"

namespace assembled {

inline bool OneOf(std::string_view word, std::initializer_list<std::string_view> names) {
    for (std::string_view name : names) {
        if (word == name) return true;
    }
    return false;
}

inline bool Byte(std::string_view r) { return OneOf(r, {"AL", "CL", "DL", "BL", "AH", "CH", "DH", "BH"}); }
inline bool Word(std::string_view r) { return OneOf(r, {"AX", "CX", "DX", "BX", "SP", "BP", "SI", "DI"}); }

// The items after DB or DW: a quoted text puts one byte per character either
// way; a number puts one byte after DB and a word after DW.
inline std::optional<unsigned> DataLength(std::string_view items, unsigned numberSize) {
    unsigned length = 0;
    for (std::size_t at = 0; at < items.size();) {
        char c = items[at];
        if (c == ' ' || c == ',') {
            ++at;
        } else if (c == '"' || c == '\'') {
            std::size_t close = items.find(c, at + 1);
            if (close == std::string_view::npos) return std::nullopt;
            length += static_cast<unsigned>(close - at - 1);
            at = close + 1;
        } else {
            std::size_t end = items.find_first_of(" ,", at);
            if (end == std::string_view::npos) end = items.size();
            if (!debugger_output::ParseHex(items.substr(at, end - at))) return std::nullopt;
            length += numberSize;
            at = end;
        }
    }
    return length;
}

// Bytes the instruction takes, for the instructions the course assembles;
// nothing for any other line, so that a line the check cannot measure fails.
inline std::optional<unsigned> Length(std::string_view line) {
    std::string text;
    for (char c : line) text += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::size_t space = text.find(' ');
    std::string mnemonic = text.substr(0, space);
    std::string rest = space == std::string::npos ? "" : text.substr(space + 1);
    if (mnemonic == "DB" || mnemonic == "DW") return DataLength(line.substr(space + 1), mnemonic == "DB" ? 1 : 2);
    std::vector<std::string> operands;
    for (std::size_t at = 0; at <= rest.size() && !rest.empty();) {
        std::size_t comma = rest.find(',', at);
        if (comma == std::string::npos) comma = rest.size();
        std::string operand = rest.substr(at, comma - at);
        operand.erase(0, operand.find_first_not_of(' '));
        operand.erase(operand.find_last_not_of(' ') + 1);
        operands.push_back(operand);
        at = comma + 1;
    }
    auto number = [](const std::string& s) { return debugger_output::ParseHex(s).has_value(); };
    std::size_t n = operands.size();
    if (mnemonic == "RET" && n == 0) return 1u;
    if (mnemonic == "INT" && n == 1 && number(operands[0])) return operands[0] == "3" ? 1u : 2u;
    if (OneOf(mnemonic, {"JL", "JGE", "JG", "JLE", "JB", "JAE", "JZ", "JE", "JNZ", "JNE", "LOOP"}) && n == 1) return 2u;
    if (mnemonic == "CALL" && n == 1 && number(operands[0])) return 3u;
    if (OneOf(mnemonic, {"INC", "DEC"}) && n == 1) {
        if (Byte(operands[0])) return 2u;
        if (Word(operands[0])) return 1u;
    }
    if (OneOf(mnemonic, {"RCL", "RCR", "ROL", "ROR", "SHL", "SHR"}) && n == 2 && operands[1] == "1" &&
        (Byte(operands[0]) || Word(operands[0]))) {
        return 2u;
    }
    if (n != 2) return std::nullopt;
    const std::string& to = operands[0];
    const std::string& from = operands[1];
    if (mnemonic == "MOV" && number(from)) {
        if (Byte(to)) return 2u;
        if (Word(to)) return 3u;
    }
    if (OneOf(mnemonic, {"ADD", "ADC", "SUB", "SBB", "CMP", "AND", "OR", "XOR"}) && number(from)) {
        if (Byte(to)) return to == "AL" ? 2u : 3u;  // AL has a form of its own, one byte shorter
        if (Word(to)) return to == "AX" ? 3u : 4u;
    }
    return std::nullopt;
}

// One row typed at the A prompt: the address the debugger offered and what
// follows it, up to a remark set off by three blanks.
struct Line {
    unsigned offset = 0;
    std::string text;  // empty text: ENTER alone (the row shows a remark)
};

inline std::optional<Line> ParseLine(std::string_view part) {
    if (part.size() < 11) return std::nullopt;
    auto at = debugger_output::ParseAddress(part.substr(0, 9));
    if (!at || part[9] != ' ') return std::nullopt;
    std::size_t start = part.find_first_not_of(' ', 9);
    if (start == std::string_view::npos) return std::nullopt;
    std::string_view text = part.substr(start);
    if (text[0] == '(') return Line{at->offset, ""};
    return Line{at->offset, std::string(text.substr(0, text.find("   ")))};
}

// Walks every page of the script, in order, for A commands starting in the
// given column (side-by-side dialogues have a second one) and checks each
// line that follows: its address is the one A was given (0100 when none) or
// the end of the line before it. Returns the number of A commands found.
inline int ExpectAssembledLines(const ChapterScript& script, int column) {
    int commands = 0;
    bool open = false;     // inside an A command's lines
    int lines = 0;         // lines seen since it started
    unsigned next = 0;     // the address the next line must have
    std::string where;     // of the A command
    auto close = [&] {
        if (open) {
            EXPECT_GT(lines, 0) << where << ": no line after A";
        }
        open = false;
    };
    for (std::size_t p = 0; p < script.pages.size(); ++p) {
        std::vector<std::string> rows = BodyRows(script.pages[p]);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const std::string& row = rows[r];
            auto first = static_cast<std::size_t>(column - 1);
            std::string_view part = row.size() > first && (first == 0 || row[first - 1] == ' ')
                                        ? std::string_view(row).substr(first)
                                        : std::string_view();
            std::string here = "page " + std::to_string(p + 1) + " row " + std::to_string(r + 3) + ": " + row;
            if (part.substr(0, 2) == "-A" && (part.size() == 2 || part[2] == ' ')) {
                close();
                ++commands;
                open = true;
                lines = 0;
                where = here;
                std::vector<std::string> w = Words(part);
                auto start = w.size() > 1 ? debugger_output::ParseHex(w[1]) : std::nullopt;
                next = start ? *start : 0x100;
                continue;
            }
            if (!open) continue;
            if (part.empty() && lines == 0) continue;  // a blank row before the first line
            auto line = ParseLine(part);
            if (!line) {
                close();
                continue;
            }
            ++lines;
            EXPECT_EQ(debugger_output::Hex(line->offset, 4), debugger_output::Hex(next, 4)) << here;
            if (line->text.empty()) {
                close();
                continue;
            }
            auto length = Length(line->text);
            if (!length) {
                ADD_FAILURE() << here << ": no length known for \"" << line->text << "\"";
                close();  // where the next line starts is then unknown
                continue;
            }
            next = line->offset + *length;
        }
    }
    close();
    return commands;
}

}  // namespace assembled
