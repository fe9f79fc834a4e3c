// The flags an 8086 leaves after an ADD or a SUB, named as the debugger's
// register display names them, and the flags a display row shows, so that a
// display that follows such an instruction can be checked against its
// arithmetic.
#pragma once

#include <string>
#include <vector>

#include "tests/content/row_text.h"

enum class Arithmetic { Add, Subtract };

// Overflow, sign, zero, auxiliary carry, parity and carry, in the order the
// display writes them (it puts UP and EI, direction and interrupts, between
// the first and the second). Operands and result are bits wide (8 or 16).
inline std::vector<std::string> FlagsAfter(Arithmetic op, unsigned a, unsigned b, int bits) {
    const unsigned mask = (1u << bits) - 1;
    const unsigned sign = 1u << (bits - 1);
    a &= mask;
    b &= mask;
    unsigned result = 0;
    bool carry = false, auxiliary = false, overflow = false;
    if (op == Arithmetic::Add) {
        result = (a + b) & mask;
        carry = a + b > mask;
        auxiliary = (a & 0xF) + (b & 0xF) > 0xF;
        overflow = (~(a ^ b) & (a ^ result) & sign) != 0;
    } else {
        result = (a - b) & mask;
        carry = a < b;
        auxiliary = (a & 0xF) < (b & 0xF);
        overflow = ((a ^ b) & (a ^ result) & sign) != 0;
    }
    int ones = 0;
    for (unsigned bit = 0; bit < 8; ++bit) ones += static_cast<int>((result >> bit) & 1u);
    return {overflow ? "OV" : "NV",       (result & sign) != 0 ? "NG" : "PL", result == 0 ? "ZR" : "NZ",
            auxiliary ? "AC" : "NA",      ones % 2 == 0 ? "PE" : "PO",        carry ? "CY" : "NC"};
}

// The same six flags as the second row of a register display shows them: its
// last eight words, less UP and EI. Empty when the row ends otherwise.
inline std::vector<std::string> DisplayedFlags(std::string_view row) {
    std::vector<std::string> words = Words(row);
    if (words.size() < 8) return {};
    std::vector<std::string> last(words.end() - 8, words.end());
    return {last[0], last[3], last[4], last[5], last[6], last[7]};
}
