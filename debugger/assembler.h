// The debugger's A: one line in the syntax U prints, as bytes. Numbers are
// hexadecimal; the shortest encoding is chosen (accumulator forms, short
// jumps, sign-extended immediates); DB and DW put bytes, words and quoted
// strings into memory.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

struct Assembly {
    std::vector<std::uint8_t> bytes;
    int errorColumn = -1;  // index in the line of the first character it could not read
};

// `offset` is where the bytes will go (for relative jumps and calls); an empty
// line is the caller's (it ends A) and gives an error at column 0 here.
Assembly Assemble(std::string_view line, std::uint16_t segment, std::uint16_t offset);
