#include "console/cp437.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace cp437 {
namespace {

// Glyphs of codes 0 to 31 and 127 to 255; codes 32 to 126 are ASCII.
constexpr std::array<char32_t, 32> kLow = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

constexpr std::array<char32_t, 129> kHigh = {
    0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Unicode to code for every glyph outside ASCII, sorted for a binary search.
// Code 0 is left out: its blank glyph is the space, code 32.
using Entry = std::pair<char32_t, std::uint8_t>;
constexpr auto kReverse = [] {
    std::array<Entry, 31 + 129> table{};
    std::size_t n = 0;
    for (std::size_t i = 1; i < kLow.size(); ++i) table[n++] = {kLow[i], static_cast<std::uint8_t>(i)};
    for (std::size_t i = 0; i < kHigh.size(); ++i) table[n++] = {kHigh[i], static_cast<std::uint8_t>(127 + i)};
    std::sort(table.begin(), table.end());
    return table;
}();

// Stand-ins for codes 0 to 31, and for 127 to 255.
constexpr std::string_view kLowStandIns = " oOv+%^.#o##&dd*><|!PS_|^v><L-^v";
constexpr std::string_view kHighStandIns =
    "^"
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--//!<>"
    ".:#|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "aBGpSsutFTOd8fen"
    "=+><()/~o..vn2# ";
static_assert(kLowStandIns.size() == kLow.size() && kHighStandIns.size() == kHigh.size());

}  // namespace

char StandIn(std::uint8_t code) {
    if (code < 32) return kLowStandIns[code];
    if (code < 127) return static_cast<char>(code);
    return kHighStandIns[code - 127u];
}

void AppendGlyph(std::string& out, std::uint8_t code, Encoding encoding) {
    if (encoding == Encoding::Utf8) {
        AppendUtf8(out, code);
        return;
    }
    char32_t ch = ToUnicode(code);
    if (encoding == Encoding::Latin1 && ch >= 0xA0 && ch <= 0xFF) {
        out += static_cast<char>(static_cast<unsigned char>(ch));
    } else {
        out += StandIn(code);
    }
}

Encoding EncodingOfLocale(std::string_view name) {
    std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return Encoding::Ascii;
    std::string_view codeset = name.substr(dot + 1);
    codeset = codeset.substr(0, codeset.find('@'));
    std::string plain;
    for (char c : codeset) {
        if (c == '-' || c == '_') continue;
        plain += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (plain == "utf8") return Encoding::Utf8;
    if (plain == "iso88591") return Encoding::Latin1;
    return Encoding::Ascii;
}

char32_t ToUnicode(std::uint8_t code) {
    if (code < 32) return kLow[code];
    if (code < 127) return code;
    return kHigh[code - 127u];
}

std::optional<std::uint8_t> FromUnicode(char32_t ch) {
    if (ch >= 32 && ch < 127) return static_cast<std::uint8_t>(ch);
    auto it = std::lower_bound(kReverse.begin(), kReverse.end(), Entry{ch, 0});
    if (it != kReverse.end() && it->first == ch) return it->second;
    return std::nullopt;
}

void AppendUtf8(std::string& out, std::uint8_t code) {
    char32_t ch = ToUnicode(code);
    if (ch < 0x80) {
        out += static_cast<char>(ch);
    } else if (ch < 0x800) {
        out += static_cast<char>(0xC0 | (ch >> 6));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (ch >> 12));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
}

}  // namespace cp437
