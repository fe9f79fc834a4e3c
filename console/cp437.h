// The PC character set (code page 437): every code is a glyph, and each glyph
// has a Unicode character that a UTF-8 terminal can show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cp437 {

// The Unicode character of a code's glyph. Code 0 shows as a blank.
char32_t ToUnicode(std::uint8_t code);

// The code whose glyph is this Unicode character, if the character set has it.
std::optional<std::uint8_t> FromUnicode(char32_t ch);

// Appends the glyph of a code to a UTF-8 string.
void AppendUtf8(std::string& out, std::uint8_t code);

// A printable ASCII character that stands in for a code's glyph where the
// terminal cannot show it: the code itself for 32 to 126, a look-alike for
// the rest (# for the male sign, & for the female sign, + for the diamond, a
// letter without its accent, + - | = for box drawing, # for blocks), always
// one column, so every row keeps its shape.
char StandIn(std::uint8_t code);

// How glyphs go to a terminal: as UTF-8, as one ISO-8859-1 byte (a stand-in
// where that set lacks the glyph), or as ASCII stand-ins.
enum class Encoding : std::uint8_t { Utf8, Latin1, Ascii };

void AppendGlyph(std::string& out, std::uint8_t code, Encoding encoding);

// The encoding of a locale, from the character set its name gives after the
// dot ("en_GB.UTF-8", "de_DE.iso88591@euro"): UTF-8 or ISO-8859-1 in any
// spelling; any other set, or none named ("C", "POSIX"), is ASCII.
Encoding EncodingOfLocale(std::string_view name);

}  // namespace cp437
