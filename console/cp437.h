// The PC character set (code page 437): every code is a glyph, and each glyph
// has a Unicode character that a UTF-8 terminal can show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cp437 {

// The Unicode character of a code's glyph. Code 0 shows as a blank.
char32_t ToUnicode(std::uint8_t code);

// The code whose glyph is this Unicode character, if the character set has it.
std::optional<std::uint8_t> FromUnicode(char32_t ch);

// Appends the glyph of a code to a UTF-8 string.
void AppendUtf8(std::string& out, std::uint8_t code);

}  // namespace cp437
