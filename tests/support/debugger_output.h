// Reading back what the debugger shows on a chapter's pages (dump lines, E
// exchanges, unassembled instructions), so that the tests can check each of
// them against the rules the debugger follows when it writes them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/page_layout.h"
#include "tests/support/row_text.h"

namespace debugger_output {

// The text of one body row as the page lays it out (rows count from 3).
inline std::string Row(const ChapterScript& script, int page, int row) { return RowText(script, page, row); }

inline std::optional<unsigned> ParseHex(std::string_view digits) {
    if (digits.empty() || digits.size() > 4) return std::nullopt;
    unsigned value = 0;
    for (char c : digits) {
        int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                            : -1;
        if (d < 0) return std::nullopt;  // the debugger writes capitals only
        value = value * 16 + static_cast<unsigned>(d);
    }
    return value;
}

inline std::string Hex(unsigned value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    return out;
}

struct Address {
    unsigned segment = 0;
    unsigned offset = 0;
};

// "SSSS:OOOO"
inline std::optional<Address> ParseAddress(std::string_view text) {
    if (text.size() != 9 || text[4] != ':') return std::nullopt;
    auto segment = ParseHex(text.substr(0, 4));
    auto offset = ParseHex(text.substr(5, 4));
    if (!segment || !offset) return std::nullopt;
    return Address{*segment, *offset};
}

using ::Words;

// The character D shows for a byte in its text column: the byte itself when
// it is printable ASCII, a full stop for every other code.
inline char Shown(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '.'; }

// A D line as the debugger writes it from the address and sixteen bytes: the
// bytes in hex with a dash between the eighth and the ninth, then the text.
inline std::string DumpLine(Address at, const std::array<std::uint8_t, 16>& bytes) {
    std::string line = Hex(at.segment, 4) + ":" + Hex(at.offset, 4);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        line += i == 8 ? '-' : ' ';
        line += Hex(bytes[i], 2);
    }
    line += ' ';
    for (std::uint8_t byte : bytes) line += Shown(byte);
    return line;
}

struct Dump {
    Address at;
    std::array<std::uint8_t, 16> bytes{};
};

// The address and the sixteen hex bytes of a D line; the text column is left
// for the caller to compare with the one DumpLine derives from the bytes.
inline std::optional<Dump> ParseDump(std::string_view line) {
    if (line.size() < 58) return std::nullopt;
    auto at = ParseAddress(line.substr(0, 9));
    if (!at) return std::nullopt;
    Dump dump{*at, {}};
    for (std::size_t i = 0; i < 16; ++i) {
        auto byte = ParseHex(line.substr(10 + 3 * i, 2));
        if (!byte) return std::nullopt;
        dump.bytes[i] = static_cast<std::uint8_t>(*byte);
    }
    return dump;
}

// Memory of one segment as the dump lines show it: offset to byte.
using Memory = std::map<unsigned, std::uint8_t>;

inline void Load(Memory& memory, const Dump& dump) {
    for (unsigned i = 0; i < 16; ++i) memory[dump.at.offset + i] = dump.bytes[i];
}

inline std::array<std::uint8_t, 16> Bytes(const Memory& memory, unsigned offset) {
    std::array<std::uint8_t, 16> bytes{};
    for (unsigned i = 0; i < 16; ++i) bytes[i] = memory.at(offset + i);
    return bytes;
}

// F start L length byte...: the series of bytes repeats until length bytes
// from start on are filled.
inline bool Fill(Memory& memory, std::string_view command) {
    std::vector<std::string> w = Words(command);
    if (w.size() < 5 || (w[0] != "F" && w[0] != "-F") || w[2] != "L") return false;
    auto start = ParseHex(w[1]);
    auto length = ParseHex(w[3]);
    if (!start || !length) return false;
    std::vector<std::uint8_t> series;
    for (std::size_t i = 4; i < w.size(); ++i) {
        auto byte = ParseHex(w[i]);
        if (!byte || w[i].size() != 2) return false;
        series.push_back(static_cast<std::uint8_t>(*byte));
    }
    for (unsigned i = 0; i < *length; ++i) memory[*start + i] = series[i % series.size()];
    return true;
}

// Mseg:start end seg:destination: copies the bytes from start through end.
inline bool Move(Memory& memory, std::string_view command) {
    std::vector<std::string> w = Words(command);
    if (w.size() < 3) return false;
    std::string_view first = w[0];
    if (first.substr(0, 2) != "-M") return false;
    auto from = ParseAddress(first.substr(2));
    auto end = ParseHex(w[1]);
    auto to = ParseAddress(w[2]);
    if (!from || !end || !to || *end < from->offset) return false;
    std::vector<std::uint8_t> moved;
    for (unsigned at = from->offset; at <= *end; ++at) moved.push_back(memory.at(at));
    for (std::size_t i = 0; i < moved.size(); ++i) memory[to->offset + static_cast<unsigned>(i)] = moved[i];
    return true;
}

// One byte of an E exchange: the old value the debugger shows, and the new
// one typed after its full stop, if any.
struct Exchange {
    std::uint8_t old = 0;
    std::optional<std::uint8_t> typed;
};

struct Entry {
    Address at;
    std::vector<Exchange> bytes;
};

// "SSSS:OOOO  4F.  57.56  (remark)": the address, then old.new pairs; a
// remark in parentheses ends the exchange.
inline std::optional<Entry> ParseEntry(std::string_view line) {
    std::vector<std::string> w = Words(line);
    if (w.size() < 2) return std::nullopt;
    auto at = ParseAddress(w[0]);
    if (!at) return std::nullopt;
    Entry entry{*at, {}};
    for (std::size_t i = 1; i < w.size() && w[i][0] != '('; ++i) {
        std::size_t dot = w[i].find('.');
        if (dot != 2) return std::nullopt;
        auto old = ParseHex(w[i].substr(0, 2));
        if (!old) return std::nullopt;
        Exchange exchange{static_cast<std::uint8_t>(*old), std::nullopt};
        if (w[i].size() > 3) {
            auto typed = ParseHex(w[i].substr(3));
            if (!typed || w[i].size() != 5) return std::nullopt;
            exchange.typed = static_cast<std::uint8_t>(*typed);
        }
        entry.bytes.push_back(exchange);
    }
    return entry;
}

// An unassembled instruction: what its bytes mean, and how many they are.
struct Instruction {
    std::string text;  // "MOV AH,02", one space after the mnemonic
    std::size_t length = 0;
};

// The 8086 instructions that the course's listings show, decoded from their
// bytes as the debugger's U command writes them. Anything else gives "?".
inline Instruction Decode(const std::vector<std::uint8_t>& b) {
    static const char* const kReg8[] = {"AL", "CL", "DL", "BL", "AH", "CH", "DH", "BH"};
    static const char* const kReg16[] = {"AX", "CX", "DX", "BX", "SP", "BP", "SI", "DI"};
    static const char* const kSeg[] = {"ES", "CS", "SS", "DS"};
    auto at = [&](std::size_t i) -> unsigned { return i < b.size() ? b[i] : 0u; };
    auto word = [&](std::size_t i) { return Hex(at(i) | at(i + 1) << 8, 4); };
    unsigned op = at(0);
    if (op >= 0xB0 && op <= 0xB7) return {std::string("MOV ") + kReg8[op - 0xB0] + "," + Hex(at(1), 2), 2};
    if (op >= 0xB8 && op <= 0xBF) return {std::string("MOV ") + kReg16[op - 0xB8] + "," + word(1), 3};
    if (op >= 0x50 && op <= 0x57) return {std::string("PUSH ") + kReg16[op - 0x50], 1};
    if (op >= 0x58 && op <= 0x5F) return {std::string("POP ") + kReg16[op - 0x58], 1};
    if (op < 0x20 && (op & 7) == 6) return {std::string("PUSH ") + kSeg[op >> 3], 1};
    if (op < 0x20 && (op & 7) == 7 && op != 0x0F) return {std::string("POP ") + kSeg[op >> 3], 1};
    if ((op & 0xE7) == 0x26) return {std::string(kSeg[(op >> 3) & 3]) + ":", 1};
    switch (op) {
        case 0xCD: return {"INT " + Hex(at(1), 2), 2};
        case 0x9A: return {"CALL " + word(3) + ":" + word(1), 5};
        case 0x05: return {"ADD AX," + word(1), 3};
        case 0xA1: return {"MOV AX,[" + word(1) + "]", 3};
        case 0xA3: return {"MOV [" + word(1) + "],AX", 3};
        default: break;
    }
    if ((op >= 0x88 && op <= 0x8C) || op == 0x8E) {
        unsigned modrm = at(1), mod = modrm >> 6, reg = (modrm >> 3) & 7, rm = modrm & 7;
        bool wide = (op & 1) != 0 || op >= 0x8C;
        std::string r = op == 0x8C || op == 0x8E ? kSeg[reg & 3] : wide ? kReg16[reg] : kReg8[reg];
        std::string m;
        std::size_t length = 2;
        if (mod == 3) {
            m = wide ? kReg16[rm] : kReg8[rm];
        } else if (mod == 0 && rm == 6) {
            m = "[" + word(2) + "]";
            length = 4;
        } else {
            return {"?", 1};
        }
        bool toRegister = (op & 2) != 0;  // 8A, 8B and 8E load the register
        return {"MOV " + (toRegister ? r + "," + m : m + "," + r), length};
    }
    return {"?", 1};
}

struct Listed {
    Address at;
    std::vector<std::uint8_t> bytes;
    std::string text;  // the instruction as listed, spaces squeezed, "etc." dropped
};

// "SSSS:OOOO BYTES   MNEMONIC   OPERANDS   etc.", leading blanks allowed.
inline std::optional<Listed> ParseListed(std::string_view line) {
    std::vector<std::string> w = Words(line);
    if (w.size() < 3) return std::nullopt;
    auto at = ParseAddress(w[0]);
    if (!at || w[1].size() % 2 != 0) return std::nullopt;
    Listed listed{*at, {}, {}};
    for (std::size_t i = 0; i < w[1].size(); i += 2) {
        auto byte = ParseHex(std::string_view(w[1]).substr(i, 2));
        if (!byte) return std::nullopt;
        listed.bytes.push_back(static_cast<std::uint8_t>(*byte));
    }
    std::size_t last = w.size();
    if (w[last - 1] == "etc.") --last;
    for (std::size_t i = 2; i < last; ++i) listed.text += (i > 2 ? " " : "") + w[i];
    return listed;
}

// Each row of a listing decodes to what it says, and each starts where the
// one before it ends.
inline void ExpectListing(const ChapterScript& script, int page, int firstRow, int lastRow) {
    std::optional<unsigned> next;
    for (int row = firstRow; row <= lastRow; ++row) {
        std::string line = Row(script, page, row);
        SCOPED_TRACE("page " + std::to_string(page) + " row " + std::to_string(row) + ": " + line);
        auto listed = ParseListed(line);
        ASSERT_TRUE(listed.has_value());
        Instruction decoded = Decode(listed->bytes);
        EXPECT_EQ(listed->text, decoded.text);
        EXPECT_EQ(listed->bytes.size(), decoded.length);
        if (next) {
            EXPECT_EQ(listed->at.offset, *next);
        }
        next = listed->at.offset + static_cast<unsigned>(listed->bytes.size());
    }
}

// Rows firstRow to lastRow of a page are dump lines whose text column agrees
// with their bytes, each sixteen bytes on from the one before; they are loaded
// into memory.
inline void ExpectDump(const ChapterScript& script, int page, int firstRow, int lastRow, Memory* memory = nullptr) {
    std::optional<unsigned> next;
    for (int row = firstRow; row <= lastRow; ++row) {
        std::string line = Row(script, page, row);
        SCOPED_TRACE("page " + std::to_string(page) + " row " + std::to_string(row) + ": " + line);
        auto dump = ParseDump(line);
        ASSERT_TRUE(dump.has_value());
        EXPECT_EQ(line, DumpLine(dump->at, dump->bytes));
        EXPECT_EQ(dump->at.offset % 16, 0u);
        if (next) {
            EXPECT_EQ(dump->at.offset, *next);
        }
        next = dump->at.offset + 16;
        if (memory) Load(*memory, *dump);
    }
}

// The rows show memory exactly as it stands after the commands applied to it.
inline void ExpectDumpShows(const ChapterScript& script, int page, int firstRow, int lastRow, const Memory& memory) {
    for (int row = firstRow; row <= lastRow; ++row) {
        std::string line = Row(script, page, row);
        auto dump = ParseDump(line);
        ASSERT_TRUE(dump.has_value()) << "page " << page << " row " << row;
        EXPECT_EQ(line, DumpLine(dump->at, Bytes(memory, dump->at.offset))) << "page " << page << " row " << row;
    }
}

// A command on its row, followed after blanks by a remark; where the page puts
// the remark in parentheses, it opens and closes them.
struct CommandRow {
    int page;
    int row;
    std::string_view command;
    bool parenthesized;
};

inline void ExpectCommandRows(const ChapterScript& script, const std::vector<CommandRow>& rows) {
    for (const CommandRow& want : rows) {
        std::string line = Row(script, want.page, want.row);
        SCOPED_TRACE("page " + std::to_string(want.page) + " row " + std::to_string(want.row) + ": " + line);
        ASSERT_GT(line.size(), want.command.size() + 1);
        EXPECT_EQ(line.substr(0, want.command.size()), want.command);
        EXPECT_EQ(line[want.command.size()], ' ');
        std::size_t remark = line.find_first_not_of(' ', want.command.size());
        ASSERT_NE(remark, std::string::npos);
        if (want.parenthesized) {
            EXPECT_EQ(line[remark], '(');
            EXPECT_EQ(line.back(), ')');
        }
    }
}

// A prose row that names something in the system's own words.
struct Fragment {
    int page;
    int row;
    std::string_view text;
};

inline void ExpectFragments(const ChapterScript& script, const std::vector<Fragment>& fragments) {
    for (const Fragment& want : fragments) {
        std::string line = Row(script, want.page, want.row);
        EXPECT_NE(line.find(want.text), std::string::npos)
            << "page " << want.page << " row " << want.row << ": " << line << " lacks " << want.text;
    }
}

}  // namespace debugger_output
