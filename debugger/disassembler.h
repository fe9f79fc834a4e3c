// The debugger's U: one 8086 instruction from memory as a line of text, the
// way the course's listings show it ("MOV     AH,02": the mnemonic padded to
// eight, then the operands in hexadecimal without a suffix).
#pragma once

#include <cstdint>
#include <string>

#include "machine/cpu.h"

struct Disassembly {
    int length = 0;     // bytes of this line (a segment prefix is its own line)
    std::string bytes;  // "B402"
    std::string text;   // "MOV     AH,02"
};

// The instruction at segment:offset. Bytes past offset FFFF are read from
// offset 0000 of the same segment, as the CPU would fetch them.
Disassembly Disassemble(const Memory& memory, std::uint16_t segment, std::uint16_t offset);
