// The debugger's U: one 8086 instruction from memory as a line of text, the
// way the course's listings show it ("MOV     AH,02": the mnemonic padded to
// eight, then the operands in hexadecimal without a suffix).
//
// How operands are written:
//   immediates   bytes in two digits (INT 21, MOV AH,02), words in four
//                (MOV DX,0000); 83's sign-extended byte as the word it
//                becomes (83 C0 FF is ADD AX,FFFF)
//   memory       [BX+SI+12], [BP-04], [0200], [BX+1234]: a byte
//                displacement signed in two digits, a word one in four
//   widths       BYTE PTR / WORD PTR where no register or the instruction
//                itself says the width (INC BYTE PTR [BX], but PUSH [BX]);
//                FAR [BX] for the far indirect JMP and CALL
//   targets      jumps, calls and loops as the address they reach (JL 010C);
//                far targets as segment:offset (CALL 11D5:0000)
//   prefixes     a segment prefix (CS:) and LOCK are lines of their own; REP
//                before a string instruction joins it (REP MOVSB, REPZ
//                CMPSB, REPNZ SCASB) and stands alone before anything else
//   AAM, AAD     plain with their usual 0A, with the byte otherwise (AAD 10)
//   ESC          ESC 3F,[BX]: the six-bit code, then the operand
//
// The opcodes the 8086 runs as another instruction are shown as that
// instruction: 60-6F as the jumps of 70-7F, 82 as 80, C0 C1 C8 C9 as RET and
// RETF, F1 as LOCK, 8F C6 C7 with reg fields 1-7 as POP and MOV, F6/F7 /1
// as TEST, FE /2-/7 as FF with the same reg field, FF /7 as PUSH, and 8C/8E
// with reg fields 4-7 with the segment register of the low two bits. Those
// it runs as something of their own have names: POP CS (0F), SALC (D6),
// SETMO and SETMOC (D0-D3 /6). The register forms where the 8086 wants
// memory are shown with the register (LEA AX,BX; CALL FAR AX); these are the
// only lines U writes that A does not take back.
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
