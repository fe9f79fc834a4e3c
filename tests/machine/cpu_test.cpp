// The 8086 by instruction class: state and bytes in, registers, flags and
// memory out. Code sits at 1000:0100 with DS=ES=SS=1000 and SP=FFFE unless a
// row says otherwise.
#include <gtest/gtest.h>

#include "machine/opcodes.h"
#include "tests/machine/cpu_cases.h"

namespace {

TEST(CpuArithmetic, AddSubtractCompareAndTheirFlags) {
    RunCases({
        {"AX=0001 BX=0002", "01 D8", "AX=0003 IP=0102 -CF -ZF -SF -OF +PF -AF"},           // ADD AX,BX
        {"AX=7FFF BX=0001", "01 D8", "AX=8000 +OF +SF -CF -ZF +AF +PF"},
        {"AX=FFFF BX=0001", "01 D8", "AX=0000 +CF +ZF -OF +AF +PF"},
        {"AL=01", "04 FF", "AL=00 +CF +ZF +AF -OF +PF IP=0102"},                            // ADD AL,FF
        {"AX=0003 BX=0005", "29 D8", "AX=FFFE +CF +SF -ZF -OF +AF -PF"},                   // SUB AX,BX
        {"AX=8000 BX=0001", "29 D8", "AX=7FFF +OF -SF -CF +AF"},
        {"AL=35", "2C 30", "AL=05 -CF -ZF -SF -OF -AF +PF IP=0102"},                         // SUB AL,30
        {"DL=30", "80 FA 31", "DL=30 +CF +SF -ZF +AF +PF IP=0103"},                          // CMP DL,31
        {"DL=31", "80 FA 31", "DL=31 -CF +ZF -SF"},
        {"DL=30 AL=05 +CF", "12 D0", "DL=36 -CF +PF"},                                      // ADC DL,AL
        {"DL=05 +CF", "80 D2 30", "DL=36 -CF"},                                             // ADC DL,30
        {"AX=FFFF BX=0000 +CF", "11 D8", "AX=0000 +CF +ZF +AF"},                            // ADC AX,BX carries out
        {"AX=0000 +CF", "1D 01 00", "AX=FFFE +CF +SF"},                                     // SBB AX,1
        {"AX=0000 BX=FFFF +CF", "19 D8", "AX=0000 +CF +ZF"},                                // SBB borrows 10000
        {"AX=0005", "83 C0 FF", "AX=0004 +CF IP=0103"},                                     // ADD AX,-1
        {"AL=FF", "82 C0 01", "AL=00 +ZF +CF IP=0103"},                                     // 82: the 8086's 80
        {"AX=1234", "3D 34 12", "AX=1234 +ZF -CF"},                                         // CMP AX,1234
        {"BX=0200 AX=0102 [0200]=01,02", "01 07", "[0200]=03,03"},                          // ADD [BX],AX
        {"BX=0200 [0200]=05", "80 2F 06", "[0200]=FF +CF +SF"},                             // SUB BYTE [BX],6
        {"DX=FFFF +CF", "42", "DX=0000 +ZF +CF +AF -OF IP=0101"},                           // INC keeps CF
        {"BX=8000 -CF", "4B", "BX=7FFF +OF -SF +AF -CF"},                                   // DEC BX
        {"DL=7F", "FE C2", "DL=80 +OF +SF +AF"},                                            // INC DL
        {"BX=0200 [0200]=00,01", "FF 0F", "[0200]=FF,00 -ZF"},                              // DEC WORD [BX]
        {"AX=0001", "F7 D8", "AX=FFFF +CF +SF -ZF"},                                        // NEG AX
        {"BL=00 +CF", "F6 DB", "BL=00 -CF +ZF"},                                            // NEG BL
        {"AX=8000", "F7 D8", "AX=8000 +OF +CF"},
    });
}

TEST(CpuArithmetic, LogicClearsCarryOverflowAndAuxiliary) {
    RunCases({
        {"AX=FF0F BX=0FF0 +CF +OF +AF", "21 D8", "AX=0F00 -CF -OF -AF -ZF +PF"},          // AND AX,BX
        {"AL=01", "0C 80", "AL=81 +SF +PF"},                                                // OR AL,80
        {"AX=1234 +CF", "31 C0", "AX=0000 +ZF +PF -CF"},                                    // XOR AX,AX
        {"AL=80", "A8 80", "AL=80 +SF -ZF"},                                                // TEST AL,80
        {"AX=8000", "F7 C0 00 80", "+SF IP=0104"},                                          // TEST AX,8000
        {"AX=8000", "F7 C8 00 80", "+SF IP=0104"},                                          // F7 /1: TEST again
        {"BL=0F", "84 DB", "-ZF +PF"},                                                      // TEST BL,BL
        {"AL=0F +CF +ZF", "F6 D0", "AL=F0 +CF +ZF"},                                        // NOT AL: no flags
        {"AX=F0F0", "35 FF FF", "AX=0F0F"},                                                 // XOR AX,FFFF
    });
}

TEST(CpuShifts, CountsAreNotMaskedAndFlagsFollowTheLastStep) {
    RunCases({
        {"AX=0001 CL=21", "D3 E0", "AX=0000 -CF +ZF"},                                      // SHL AX,CL by 33
        {"AX=0001 CL=10", "D3 E0", "AX=0000 +CF +ZF"},                                      // the 16th bit comes out
        {"AX=0001 CL=04", "D3 E0", "AX=0010 -CF"},
        {"AX=8001", "D1 E8", "AX=4000 +CF +OF"},                                            // SHR AX,1
        {"AX=8000 CL=10", "D3 E8", "AX=0000 +CF +ZF +PF"},                                  // SHR by 16: bit 15 is the last out
        {"AX=8001 CL=20", "D3 E8", "AX=0000 -CF +ZF"},
        {"AL=81", "D0 F8", "AL=C0 +CF -OF +SF"},                                            // SAR AL,1
        {"AL=80 CL=09", "D2 F8", "AL=FF +CF"},                                              // SAR by 9 fills
        {"AL=81 +ZF", "D0 C0", "AL=03 +CF +OF +ZF"},                                        // ROL keeps SZP
        {"AL=01", "D0 C8", "AL=80 +CF +OF"},                                                // ROR AL,1
        {"BL=80 -CF", "D0 D3", "BL=00 +CF +OF"},                                            // RCL BL,1
        {"BL=01 +CF", "D0 DB", "BL=80 +CF +OF"},                                            // RCR BL,1
        {"AL=01 CL=09 -CF", "D2 D0", "AL=01 -CF"},                                          // RCL AL,CL by 9: full circle
        {"AL=01 CL=08", "D2 C0", "AL=01 +CF"},                                              // ROL AL by 8
        {"AX=8001 CL=11", "D3 C0", "AX=0003 +CF"},                                          // ROL AX by 17 is by 1
        {"AL=81 CL=00 +OF +ZF -CF", "D2 C0", "AL=81 +OF +ZF -CF"},                          // count 0: nothing
        {"AL=C0", "D0 E0", "AL=80 +CF -OF +SF"},                                            // SHL AL,1
        {"AL=40", "D0 E0", "AL=80 -CF +OF"},
        {"AL=08", "D0 E0", "AL=10 +AF"},                                                    // SHL: AF is bit 4
        {"AL=10 +AF", "D0 E0", "AL=20 -AF"},
        {"AL=20 +AF", "D0 E8", "AL=10 -AF"},                                                // SHR clears it
        {"AL=12 +CF", "D0 F0", "AL=FF -CF +SF -ZF +PF -OF"},                                // SETMO AL
        {"AX=1234", "D1 F0", "AX=FFFF"},                                                    // SETMO AX
        {"AL=12 CL=00", "D2 F0", "AL=12"},                                                  // SETMOC with CL=0
        {"AL=12 CL=01", "D2 F0", "AL=FF"},
        {"BX=0200 [0200]=01,80", "D1 27", "[0200]=02,00 +CF"},                              // SHL WORD [BX],1
    });
}

// A shift, rotate or other operation, then one that reads or keeps some of
// its flags, run as one Run (the flags between them never written out
// whole) and step by step: the same registers and flags word either way.
TEST(CpuShifts, FlagsCarryFromOneInstructionToTheNext) {
    struct Row {
        const char* what;
        const char* code;
        std::uint16_t ax, flags;
    };
    const Row rows[] = {
        {"XOR, ROL: ZF, PF of the XOR, CF, OF of the ROL", "B8 01 80 31 DB D1 C0 F4", 0x0003, 0xF847},
        {"SHL, RCR: AF of the SHL kept, its CF rotated in", "B0 88 D0 E0 D0 D8 F4", 0x0088, 0xF812},
        {"SHL, RCR, SALC: the CF of the RCR", "B0 88 D0 E0 D0 D8 D6 F4", 0x0000, 0xF812},
        {"ADD, ROR: SF, AF of the ADD kept", "B3 00 B0 7F 04 01 D0 CB F4", 0x0080, 0xF092},
        {"SHL, ADC: the carry of the SHL added", "B0 80 D0 E0 14 00 F4", 0x0001, 0xF002},
        {"SHL, DEC: the carry of the SHL kept", "B0 80 D0 E0 FE C8 F4", 0x00FF, 0xF097},
        {"SHL, ROL, ROR, PUSHF", "B0 88 D0 E0 D0 C0 D0 C8 9C 58 F4", 0xF012, 0xF012},
        {"SHR, RCL, LAHF", "B0 81 D0 E8 D0 D0 9F F4", 0x0281, 0xF802},
        {"AND, ROL, JO not taken", "B0 0F 24 0F D0 C0 70 02 B4 55 F4", 0x551E, 0xF006},
    };
    for (const Row& row : rows) {
        for (bool run : {true, false}) {
            SCOPED_TRACE(std::string(row.what) + (run ? ", Run" : ", Step"));
            TestMachine m;
            m.Load(HexBytes(row.code));
            if (run) {
                m.cpu.Run(100);
            } else {
                for (int i = 0; i < 100 && m.cpu.Step() != StepResult::Halted; ++i) {
                }
            }
            EXPECT_EQ(m.cpu.regs.ax, row.ax);
            EXPECT_EQ(m.cpu.regs.flags, row.flags);
        }
    }
}

TEST(CpuMultiplyDivide, ResultsAndTheFlagsTheChipLeaves) {
    RunCases({
        {"AX=0100 BX=0100", "F7 E3", "DX=0001 AX=0000 +CF +OF -ZF -PF -SF -AF"},            // MUL BX: SZP of DX
        {"AX=8000 BX=0001 +AF", "F7 E3", "DX=0000 AX=8000 -CF -OF +ZF +PF -SF -AF"},
        {"AL=F0 BL=02 +ZF", "F6 E3", "AX=01E0 +CF -ZF -SF -PF"},                           // MUL BL: SZP of AH
        {"AX=0002 BX=0003 DX=1111", "F7 E3", "DX=0000 AX=0006 -CF -OF +PF"},
        {"AL=10 BL=10", "F6 E3", "AX=0100 +CF +OF"},                                        // MUL BL
        {"AL=FF BL=02", "F6 EB", "AX=FFFE -CF -OF +ZF +PF +AF -SF"},                        // IMUL BL: AH + sign of AL
        {"AL=0C BL=0C", "F6 EB", "AX=0090 +CF +OF -ZF -PF -AF -SF"},                        // 00 + 1
        {"AL=FF BL=02", "F3 F6 EB", "AX=0002 -CF -OF +ZF IP=0103"},                         // REP IMUL negates
        {"AX=0003 BX=0004", "F2 F7 EB", "DX=FFFF AX=FFF4 -CF -OF"},                         // REPNE too
        {"AL=03 BL=04", "F3 F6 E3", "AX=000C"},                                             // not MUL
        {"AL=40 BL=02", "F6 EB", "AX=0080 +CF +OF"},
        {"AX=8000 BX=0002", "F7 EB", "DX=FFFF AX=0000 +CF +OF"},                            // IMUL BX
        {"DX=0000 AX=000D BX=0002 +ZF +OF", "F7 F3", "AX=0006 DX=0001 +CF +SF +AF +PF -ZF -OF"},  // DIV BX
        {"AX=0007 BL=02", "F6 F3", "AX=0103"},                                              // DIV BL
        {"AX=FFF9 BL=02", "F6 FB", "AX=FFFD"},                                              // IDIV BL: -7/2
        {"DX=FFFF AX=FFF9 BX=0002", "F7 FB", "AX=FFFD DX=FFFF"},                            // IDIV BX
        {"AX=FFF9 BL=02 +CF +OF", "F6 FB", "AX=FFFD -CF -OF -ZF -SF -PF -AF"},
        {"AX=FFF9 BL=02", "F3 F6 FB", "AX=FF03 IP=0103"},                                   // REP IDIV: -quotient
        {"DX=0000 AX=0007 BX=0002", "F2 F7 FB", "AX=FFFD DX=0001"},
        {"AX=0007 BL=02", "F3 F6 F3", "AX=0103"},                                           // not DIV
        {"AL=0F", "D4 0A", "AX=0105 -ZF"},                                                  // AAM
        {"AL=14", "D4 0A", "AX=0200 +ZF +PF -SF"},                                          // flags from AL alone
        {"AX=0105", "D5 0A", "AX=000F +PF -CF -AF -OF"},                                    // AAD: flags of AL + AH*10
        {"AX=0F7F", "D5 0A", "AX=0015 +CF +AF -OF -PF"},                                    // 7F + 96
        {"AX=0178", "D5 0A", "AX=0082 +OF +AF +SF -CF"},                                    // 78 + 0A
        {"AX=0203", "D5 10", "AX=0023"},                                                    // AAD base 16
    });
}

TEST(CpuMultiplyDivide, DivideErrorReturnsAfterTheInstructionThroughIntZero) {
    // Vector 0 -> 1000:0500. Each row faults: the frame holds the address
    // after the instruction.
    RunCases({
        {"[0000:0000]=00,05,00,10 BX=0000 +IF", "F7 F3",
         "CS=1000 IP=0500 SP=FFF8 [FFF8]=02,01,00,10,46,F2 -IF"},                           // DIV BX by 0: DX - 0
        {"[0000:0000]=00,05,00,10 DX=0002 AX=0000 BX=0002", "F7 F3", "IP=0500 [FFF8]=02,01"},  // quotient too big
        {"[0000:0000]=00,05,00,10 AX=FF80 BL=01", "F6 FB", "IP=0500 AX=FF80 [FFF8]=02,01"},     // IDIV -128: 8086 refuses
        {"[0000:0000]=00,05,00,10 AX=0080 BL=FF", "F6 FB", "IP=0500 [FFF8]=02,01"},
        {"[0000:0000]=00,05,00,10 DX=FFFF AX=8000 BX=0001", "F7 FB", "IP=0500"},             // IDIV -32768
        {"[0000:0000]=00,05,00,10 AL=12 +CF +SF", "D4 00", "IP=0500 AL=12 [FFF8]=02,01,00,10,46,F0"},  // AAM 0: 0 - 0
        {"[0000:0000]=00,05,00,10 AX=0A00 BL=05", "F6 F3", "[FFF8]=02,01,00,10,06,F0"},      // flags of 0A - 05
        {"[0000:0000]=00,05,00,10 BX=0200 [0200]=00", "F6 37", "IP=0500 [FFF8]=02,01"},      // DIV BYTE [BX]
    });
}

TEST(CpuMultiplyDivide, ASecondDivideErrorIsHandledToo) {
    TestMachine m;
    m.SetVector(0, 0x1000, 0x0500);
    ApplyState(m, "BX=0000");
    m.Load(HexBytes("F7 F3"));
    m.LoadAt(0x1000, 0x0500, HexBytes("F7 F3 CF"));  // the handler divides by 0 again
    m.cpu.Step();
    EXPECT_EQ(m.cpu.regs.ip, 0x0500);
    m.cpu.Step();
    ExpectState(m, "IP=0500 SP=FFF2 [FFF2]=02,05 [FFF8]=02,01");
}

TEST(CpuDecimal, AsciiAndDecimalAdjust) {
    RunCases({
        {"AL=0F", "27", "AL=15 +AF -CF"},                                                   // DAA
        {"AL=9A", "27", "AL=00 +AF +CF +ZF"},
        {"AL=12 +CF", "27", "AL=72 +CF"},
        {"AL=1F", "2F", "AL=19 +AF -CF"},                                                   // DAS
        {"AL=00 +CF", "2F", "AL=A0 +CF"},
        {"AL=00 +AF", "2F", "AL=FA +AF -CF +SF"},                                           // no carry from the 06 alone
        {"AL=7E +AF +CF", "27", "AL=E4 +OF +CF +AF"},                                       // OF: 7E + 66 at once
        {"AL=80 +CF", "2F", "AL=20 +OF +CF"},                                               // 80 - 60
        {"AL=35 +OF", "27", "AL=35 -OF"},
        {"AX=000A", "37", "AX=0100 +AF +CF"},                                               // AAA
        {"AX=00FA", "37", "AX=0100 +AF +CF"},                                               // 8086: AL+6 stays in AL
        {"AX=0005", "37", "AX=0005 -AF -CF"},
        {"AX=020B", "3F", "AX=0105 +AF +CF"},                                               // AAS
        {"AX=0203 +AF", "3F", "AX=010D +CF"},
        {"AX=007F", "37", "AX=0105 +OF +SF +AF +CF -PF"},                                   // flags of 7F + 6
        {"AX=0085 +OF +CF", "37", "AX=0005 -OF +SF -PF -CF"},                               // SZP of AL as it was
        {"AX=0000 +AF", "3F", "AX=FF0A +SF +PF +CF +AF -ZF"},                               // flags of 00 - 6
    });
}

TEST(CpuMoves, RegistersMemoryAndSegments) {
    RunCases({
        {"", "B4 02", "AH=02 IP=0102"},
        {"", "B9 34 12", "CX=1234 IP=0103"},
        {"[0200]=5A", "A0 00 02", "AL=5A IP=0103"},
        {"AX=1234", "A3 00 02", "[0200]=34,12"},
        {"DS=2000 ES=3000 [3000:0200]=77", "26 A0 00 02", "AL=77 IP=0104"},                 // ES: MOV AL,[0200]
        {"", "C6 06 09 10 FF", "[1009]=FF IP=0105"},                                        // MOV BYTE [1009],FF
        {"", "C6 0E 09 10 FF", "[1009]=FF IP=0105"},                                        // C6 /1: MOV again
        {"BX=0010", "C7 47 02 34 12", "[0012]=34,12 IP=0105"},
        {"AX=1111 BX=2222", "87 D8", "AX=2222 BX=1111"},                                    // XCHG BX,AX
        {"AX=1111 BX=2222", "93", "AX=2222 BX=1111 IP=0101"},
        {"BX=0200 AL=12 [0200]=34", "86 07", "AL=34 [0200]=12"},
        {"SS=2000 BP=0010 [2000:0012]=34,12", "8B 46 02", "AX=1234"},                       // [BP+2] is in SS
        {"SS=2000 BP=0010 [1000:0012]=34,12", "3E 8B 46 02", "AX=1234"},                    // unless DS: says so
        {"", "8D 36 00 02", "SI=0200 IP=0104"},                                             // LEA SI,[0200]
        {"BP=0010 SI=0003", "8D 42 04", "AX=0017"},                                         // LEA AX,[BP+SI+4]
        {"BX=0100", "8B 47 05 8D C8", "CX=0105", 2},                                        // LEA CX,AX: the last offset
        {"[0010]=34,12,78,56", "C4 1E 10 00", "BX=1234 ES=5678"},                           // LES BX,[0010]
        {"BX=0020 [0020]=00,01,00,20", "C5 37", "SI=0100 DS=2000"},                         // LDS SI,[BX]
        {"BX=0200 AL=03 [0203]=99", "D7", "AL=99"},                                         // XLAT
        {"AL=80", "98", "AX=FF80"},
        {"AX=8000", "99", "DX=FFFF"},
        {"AX=7FFF DX=1234", "99", "DX=0000"},
        {"+CF +ZF", "9F", "AH=43"},                                                         // LAHF
        {"AH=FF", "9E", "F=F0D7"},                                                          // SAHF
        {"AH=00 +OF", "9E", "F=F802"},
        {"ES=3000", "8C C0", "AX=3000"},                                                    // MOV AX,ES
        {"ES=3000", "8C E0", "AX=3000"},                                                    // reg 4 is ES again
        {"AX=2000", "8E D8", "DS=2000"},
        {"AX=2000", "8E C8", "CS=2000 IP=0102"},                                            // MOV CS,AX loads CS
        {"AX=2000", "8E F8", "DS=2000"},                                                    // reg 7 is DS again
        {"+CF", "D6", "AL=FF"},                                                             // SALC
        {"-CF AL=12", "D6", "AL=00"},
    });
}

TEST(CpuStack, PushPopAndTheFlagsWord) {
    RunCases({
        {"AX=1234", "50", "SP=FFFC [FFFC]=34,12"},
        {"SP=FFF0 [FFF0]=CD,AB", "5B", "BX=ABCD SP=FFF2"},
        {"", "54 5B", "BX=FFFC SP=FFFE", 2},                                                // PUSH SP pushes the new SP
        {"SP=FFF0 [FFF0]=00,12", "5C", "SP=1200"},                                          // POP SP
        {"", "FF F4 5B", "BX=FFFC", 2},                                                     // PUSH SP by FF /6
        {"", "9C", "[FFFC]=02,F0"},                                                         // PUSHF: top four bits 1
        {"SP=FFF0 [FFF0]=00,00", "9D", "F=F002"},                                           // POPF 0000
        {"SP=FFF0 [FFF0]=FF,FF", "9D", "F=FFD7"},                                           // POPF FFFF
        {"SP=FFF0 [FFF0]=00,00 +CF", "9D 9C", "[FFF0]=02,F0", 2},
        {"ES=3000", "06 1F", "DS=3000 SP=FFFE", 2},                                         // PUSH ES; POP DS
        {"SP=FFF0 [FFF0]=00,20", "0F", "CS=2000 IP=0101 SP=FFF2"},                          // POP CS
        {"SP=FFF0 [FFF0]=34,12", "8F D8", "AX=1234"},                                       // 8F /3: POP again
        {"SP=FFF0 [FFF0]=34,12 BX=0200", "8F 07", "[0200]=34,12 SP=FFF2"},
        {"BX=0200 [0200]=78,56", "FF 37", "[FFFC]=78,56"},                                  // PUSH [BX]
        {"AX=4321", "FF F8", "[FFFC]=21,43"},                                               // FF /7: PUSH again
        {"SS=2000 SP=0000 AX=1234", "50", "SP=FFFE [2000:FFFE]=34,12"},                     // SP wraps
    });
}

TEST(CpuControl, JumpsCallsAndReturns) {
    RunCases({
        {"", "EB FE", "IP=0100"},                                                           // JMP $
        {"", "E9 FD FF", "IP=0100"},
        {"", "EA 00 00 00 20", "CS=2000 IP=0000"},
        {"BX=0200 [0200]=00,03", "FF 27", "IP=0300"},                                       // JMP [BX]
        {"BX=0200 [0200]=00,03,00,20", "FF 2F", "CS=2000 IP=0300"},                         // JMP FAR [BX]
        {"BX=0345", "FF E3", "IP=0345"},                                                    // JMP BX
        {"", "E8 00 01", "IP=0203 SP=FFFC [FFFC]=03,01"},
        {"", "9A 00 00 00 20", "CS=2000 IP=0000 SP=FFFA [FFFA]=05,01,00,10"},
        {"BX=0200 [0200]=00,03", "FF 17", "IP=0300 [FFFC]=02,01"},                          // CALL [BX]
        {"BX=0200 [0200]=00,03,00,20", "FF 1F", "CS=2000 IP=0300 [FFFA]=02,01,00,10"},      // CALL FAR [BX]
        {"BX=0345", "FF D3", "IP=0345 [FFFC]=02,01"},                                       // CALL BX
        {"SP=FFF0 [FFF0]=34,12", "C3", "IP=1234 SP=FFF2"},
        {"SP=FFF0 [FFF0]=34,12", "C2 04 00", "IP=1234 SP=FFF6"},
        {"SP=FFF0 [FFF0]=34,12", "C1", "IP=1234 SP=FFF2"},                                  // C1 is RET
        {"SP=FFF0 [FFF0]=34,12", "C0 04 00", "IP=1234 SP=FFF6"},                            // C0 is RET imm
        {"SP=FFF0 [FFF0]=34,12,00,20", "CB", "CS=2000 IP=1234 SP=FFF4"},
        {"SP=FFF0 [FFF0]=34,12,00,20", "CA 02 00", "CS=2000 IP=1234 SP=FFF6"},
        {"SP=FFF0 [FFF0]=34,12,00,20", "C9", "CS=2000 IP=1234 SP=FFF4"},                    // C9 is RETF
        {"SP=FFF0 [FFF0]=34,12,00,20", "C8 02 00", "CS=2000 IP=1234 SP=FFF6"},              // C8 is RETF imm
        {"CX=0002", "E2 FE", "CX=0001 IP=0100"},                                            // LOOP
        {"CX=0001", "E2 FE", "CX=0000 IP=0102"},
        {"CX=0000", "E2 FE", "CX=FFFF IP=0100"},
        {"CX=0005 +ZF", "E1 FE", "CX=0004 IP=0100"},                                        // LOOPZ
        {"CX=0005 -ZF", "E1 FE", "CX=0004 IP=0102"},
        {"CX=0005 -ZF", "E0 FE", "CX=0004 IP=0100"},                                        // LOOPNZ
        {"CX=0001 -ZF", "E0 FE", "CX=0000 IP=0102"},
        {"CX=0000", "E3 FE", "IP=0100"},                                                    // JCXZ
        {"CX=0001", "E3 FE", "IP=0102"},
        {"IP=FFFE", "EB 10", "IP=0010"},                                                    // IP wraps
    });
}

// Every condition of 70-7F, and of 60-6F, which the 8086 reads as the same.
TEST(CpuControl, ConditionalJumpsOnEveryFlagCombination) {
    const std::uint16_t bits[] = {flag::CF, flag::ZF, flag::SF, flag::OF, flag::PF};
    for (unsigned combo = 0; combo < 32; ++combo) {
        std::uint16_t f = flag::kReset;
        for (unsigned b = 0; b < 5; ++b)
            if (combo & (1u << b)) f = static_cast<std::uint16_t>(f | bits[b]);
        bool cf = f & flag::CF, zf = f & flag::ZF, sf = f & flag::SF, of = f & flag::OF, pf = f & flag::PF;
        const bool taken[16] = {of, !of, cf, !cf, zf, !zf, cf || zf, !(cf || zf),
                                sf, !sf, pf, !pf, sf != of, sf == of, zf || sf != of, !(zf || sf != of)};
        for (unsigned base : {0x60u, 0x70u}) {
            for (unsigned c = 0; c < 16; ++c) {
                TestMachine m;
                m.cpu.regs.flags = f;
                m.Load({static_cast<std::uint8_t>(base + c), 0x10});
                m.cpu.Step();
                EXPECT_EQ(m.cpu.regs.ip, taken[c] ? 0x0112 : 0x0102) << std::hex << base + c << " flags " << f;
            }
        }
    }
}

TEST(CpuInterrupts, IntIretIntoAndTheFrame) {
    RunCases({
        {"[0000:0084]=00,05,00,30 +IF +TF", "CD 21", "CS=3000 IP=0500 SP=FFF8 [FFF8]=02,01,00,10,02,F3 -IF -TF"},
        {"[0000:000C]=00,05,00,30", "CC", "CS=3000 IP=0500 [FFF8]=01,01"},                 // INT 3
        {"[0000:0010]=00,05,00,30 +OF", "CE", "CS=3000 IP=0500 [FFF8]=01,01"},             // INTO
        {"-OF", "CE", "IP=0101 SP=FFFE"},
        {"SP=FFF0 [FFF0]=34,12,00,20,D7,0F", "CF", "CS=2000 IP=1234 SP=FFF6 F=FFD7"},      // IRET
        // The frame wraps inside the stack segment, on the way in and out.
        {"SP=0004 [0000:0084]=00,05,00,30", "CD 21", "CS=3000 IP=0500 SP=FFFE [FFFE]=02,01 [0000]=00,10,02,F0"},
        {"SP=FFFC [FFFC]=34,12,00,20 [0000]=D7,0F", "CF", "CS=2000 IP=1234 SP=0002 F=FFD7"},
    });
}

// The frame an interrupt pushes is stored as any other write: not into the
// ROM, and marking the watched range.
TEST(CpuInterrupts, TheFrameKeepsOffTheRomAndMarksTheWatchedRange) {
    TestMachine m;
    m.SetVector(0x21, 0x3000, 0x0500);
    ApplyState(m, "SP=FFFE [FFFC]=AA,BB");
    m.memory.SetReadOnly(0x1FFFC, 4);  // where the flags go
    m.memory.Watch(0x1FFF8, 1);        // the low byte of IP
    m.Load(HexBytes("CD 21"));
    m.cpu.Step();
    ExpectState(m, "CS=3000 IP=0500 SP=FFF8 [FFF8]=02,01,00,10,AA,BB");
    EXPECT_TRUE(m.memory.TakeWatchHit());
}

TEST(CpuInterrupts, TrapAddressesCallTheHost) {
    TestMachine m;
    m.SetVector(0x21, kTrapSegment, static_cast<std::uint16_t>(kTrapOffset + 0x21));
    m.Load(HexBytes("CD 21 90"));
    EXPECT_EQ(m.cpu.Step(), StepResult::Ran);
    EXPECT_EQ(m.cpu.regs.cs, kTrapSegment);
    EXPECT_EQ(m.cpu.Step(), StepResult::Trapped);
    ASSERT_EQ(m.traps.size(), 1u);
    EXPECT_EQ(m.traps[0], 0x21);
    ExpectState(m, "CS=1000 IP=0102 SP=FFFE");
}

TEST(CpuInterrupts, ServicesCanReturnFlagsToTheCaller) {
    struct FlagHost : TestMachine {
        void Trap(std::uint8_t, Cpu& c) override {
            c.regs.SetFlag(flag::CF, true);
            c.ReturnFromInterruptKeepFlags();
        }
    } m;
    m.SetVector(0x21, kTrapSegment, static_cast<std::uint16_t>(kTrapOffset + 0x21));
    m.Load(HexBytes("CD 21"));
    m.cpu.regs.SetFlag(flag::IF, true);
    m.cpu.Step();
    m.cpu.Step();
    ExpectState(m, "IP=0102 SP=FFFE +CF -IF");  // the service's flags, IF as INT left it
}

TEST(CpuInterrupts, RequestsWaitForIfAndWakeHalt) {
    TestMachine m;
    m.SetVector(0x08, 0x2000, 0x0000);
    m.LoadAt(0x2000, 0x0000, HexBytes("90 CF"));
    m.Load(HexBytes("F4 90"));
    EXPECT_EQ(m.cpu.Step(), StepResult::Halted);
    EXPECT_EQ(m.cpu.regs.ip, 0x0101);
    EXPECT_TRUE(m.cpu.Halted());
    EXPECT_EQ(m.cpu.Step(), StepResult::Halted);
    m.cpu.RequestInterrupt(0x08);
    EXPECT_EQ(m.cpu.Step(), StepResult::Halted) << "IF is clear: the request waits";
    EXPECT_TRUE(m.cpu.InterruptPending());
    m.cpu.regs.SetFlag(flag::IF, true);
    EXPECT_EQ(m.cpu.Step(), StepResult::Ran);
    ExpectState(m, "CS=2000 IP=0001 [FFF8]=01,01,00,10");  // the NOP of the handler ran; return after HLT
    EXPECT_FALSE(m.cpu.Halted());
    EXPECT_FALSE(m.cpu.InterruptPending());
    m.cpu.Step();  // IRET
    ExpectState(m, "CS=1000 IP=0101 +IF");
}

TEST(CpuInterrupts, LowestRequestFirst) {
    TestMachine m;
    m.SetVector(0x08, 0x2000, 0x0000);
    m.SetVector(0x09, 0x3000, 0x0000);
    m.Load(HexBytes("90"));
    m.cpu.regs.SetFlag(flag::IF, true);
    m.cpu.RequestInterrupt(0x09);
    m.cpu.RequestInterrupt(0x08);
    m.cpu.Step();
    EXPECT_EQ(m.cpu.regs.cs, 0x2000);
    m.cpu.ClearInterruptRequests();
    EXPECT_FALSE(m.cpu.InterruptPending());
}

// After a move to SS the next instruction runs before a waiting interrupt;
// after a move to DS it does not.
TEST(CpuInterrupts, MoveToSsHoldsInterruptsForOneInstruction) {
    struct Row { const char* code; bool held; };
    for (Row row : {Row{"8E D0 B0 01 B0 02", true}, Row{"17 B0 01 B0 02", true}, Row{"8E D8 B0 01 B0 02", false}})
    for (bool run : {false, true}) {
        SCOPED_TRACE(std::string(row.code) + (run ? ", Run(1)" : ", Step"));
        TestMachine m;
        m.SetVector(0x08, 0x2000, 0x0000);
        ApplyState(m, "AX=1000 SP=FFF0 [FFF0]=00,10 +IF");
        m.Load(HexBytes(row.code));
        // A Run that ends on MOV SS leaves the next instruction held as Step does.
        if (run) m.cpu.Run(1);
        else m.cpu.Step();
        m.cpu.RequestInterrupt(0x08);
        if (run) m.cpu.Run(1);
        else m.cpu.Step();
        if (row.held) {
            EXPECT_EQ(m.cpu.regs.cs, 0x1000);
            EXPECT_EQ(m.cpu.regs.al(), 0x01);
            m.cpu.Step();
        }
        EXPECT_EQ(m.cpu.regs.cs, 0x2000);
    }
}

TEST(CpuInterrupts, TrapFlagStepsOneInstructionAtATime) {
    TestMachine m;
    m.SetVector(0x01, 0x2000, 0x0000);
    m.LoadAt(0x2000, 0x0000, HexBytes("CF"));
    // POPF sets TF: no trap after the POPF itself, one after the NOP.
    ApplyState(m, "SP=FFF0 [FFF0]=00,01");
    m.Load(HexBytes("9D 90 90"));
    m.cpu.Step();
    ExpectState(m, "CS=1000 IP=0101 +TF");
    m.cpu.Step();
    ExpectState(m, "CS=2000 IP=0000 -TF [FFEC]=02,01,00,10,02,F1");
    m.cpu.Step();  // IRET back: the next instruction runs before the next trap
    ExpectState(m, "CS=1000 IP=0102 +TF");
    m.cpu.Step();
    ExpectState(m, "CS=2000 IP=0000 [FFEC]=03,01");
}

TEST(CpuPorts, InAndOutGoThroughTheHost) {
    TestMachine m;
    m.inputs[0x61] = 0x5A;
    m.inputs[0x40] = 0x34;
    m.inputs[0x41] = 0x12;
    m.inputs[0x3DA] = 0x09;
    ApplyState(m, "AX=B6B6 DX=03DA");
    m.Load(HexBytes("E4 61 E6 43 E5 40 EC EF"));
    for (int i = 0; i < 5; ++i) m.cpu.Step();
    EXPECT_EQ(m.cpu.regs.ax, 0x1209);
    std::vector<std::pair<std::uint16_t, std::uint8_t>> want = {{0x43, 0x5A}, {0x3DA, 0x09}, {0x3DB, 0x12}};
    EXPECT_EQ(m.outputs, want);
}

TEST(CpuStrings, EachStringInstruction) {
    RunCases({
        {"SI=0200 DI=0300 [0200]=41", "A4", "[0300]=41 SI=0201 DI=0301 IP=0101"},          // MOVSB
        {"SI=0200 DI=0300 [0200]=41,42 +DF", "A5", "[0300]=41,42 SI=01FE DI=02FE"},        // MOVSW down
        {"ES=3000 SI=0200 DI=0300 [3000:0200]=55", "26 A4", "[3000:0300]=55"},              // ES: source
        {"ES=3000 DI=0010 AL=AA", "AA", "[3000:0010]=AA DI=0011"},                           // STOSB
        {"DI=0010 AX=1234", "AB", "[0010]=34,12 DI=0012"},
        {"SI=0200 [0200]=99", "AC", "AL=99 SI=0201"},                                       // LODSB
        {"SI=0200 [0200]=34,12", "AD", "AX=1234 SI=0202"},
        {"SI=0200 DI=0300 [0200]=05 [0300]=06", "A6", "+CF -ZF SI=0201 DI=0301"},          // CMPSB
        {"DI=0300 AL=06 [0300]=06", "AE", "+ZF DI=0301"},                                   // SCASB
        {"DI=0300 AX=1234 [0300]=34,12", "AF", "+ZF DI=0302"},
        {"SI=FFFF DI=0300 [FFFF]=11 [0000]=22", "A5", "[0300]=11,22 SI=0001"},              // word wraps in DS
    });
}

TEST(CpuStrings, RepeatedStringsRunOneIterationPerStep) {
    TestMachine m;
    ApplyState(m, "CX=0003 SI=0200 DI=0300 [0200]=41,42,43");
    m.Load(HexBytes("F3 A4 90"));
    m.cpu.Step();
    ExpectState(m, "CX=0002 SI=0201 DI=0301 IP=0100 [0300]=41,00");
    m.cpu.Step();
    ExpectState(m, "CX=0001 IP=0100");
    m.cpu.Step();
    ExpectState(m, "CX=0000 IP=0102 [0300]=41,42,43 SI=0203");
}

TEST(CpuStrings, RepeatConditionsAndEmptyCounts) {
    auto run = [](const char* before, const char* code, const char* after) {
        SCOPED_TRACE(code);
        TestMachine m;
        ApplyState(m, before);
        m.Load(HexBytes(code));
        m.cpu.Run(1000);
        ExpectState(m, after);
    };
    run("CX=0000 SI=0200 DI=0300 [0200]=41", "F3 A4 F4", "[0300]=00 SI=0200 IP=0103");     // CX 0: nothing
    run("CX=0004 AL=AA DI=0300", "F3 AA F4", "[0300]=AA,AA,AA,AA,00 CX=0000 DI=0304");      // REP STOSB
    run("CX=0010 AL=34 DI=0300 [0300]=12,34,56", "F2 AE F4", "CX=000E DI=0302 +ZF");        // REPNZ SCASB
    run("CX=0010 AL=77 DI=0300 [0300]=77,77,12", "F3 AE F4", "CX=000D DI=0303 -ZF");        // REPZ SCASB
    run("CX=0005 SI=0200 DI=0300 [0200]=41,42,43 [0300]=41,42,44", "F3 A6 F4", "CX=0002 SI=0203 -ZF +CF");  // REPZ CMPSB
    run("CX=0003 SI=0200 [0200]=01,02,03", "F3 AC F4", "AL=03 CX=0000");                     // REP LODSB
    run("CX=0002 SI=0200 DI=0300 [0200]=11,22,33,44", "F2 A5 F4", "[0300]=11,22,33,44");    // REPNZ on MOVS repeats
}

// Interrupted between iterations, a repeated string instruction with a
// segment prefix resumes at its first prefix with all its prefixes.
TEST(CpuStrings, InterruptedRepeatKeepsEveryPrefix) {
    TestMachine m;
    m.SetVector(0x08, 0x2000, 0x0000);
    m.LoadAt(0x2000, 0x0000, HexBytes("CF"));
    ApplyState(m, "ES=3000 CX=0003 SI=0200 DI=0300 [3000:0200]=61,62,63 +IF");
    m.Load(HexBytes("F3 26 A4"));  // REP ES: MOVSB (source ES:SI)
    m.cpu.Step();
    ExpectState(m, "IP=0100 CX=0002");
    m.cpu.RequestInterrupt(0x08);
    m.cpu.Step();  // enters the handler, runs its IRET
    ExpectState(m, "CS=1000 IP=0100 CX=0002 SP=FFFE");
    m.cpu.Step();
    m.cpu.Step();
    ExpectState(m, "IP=0103 CX=0000 [3000:0300]=61,62,63");
}

// The instructions run seldom are carried out apart from the common path,
// from the operand and the prefixes of the instruction: each case runs both
// by Step and inside Run, and must see its segment prefix and its operand.
TEST(CpuPrefixes, SeldomRunInstructionsSeeTheirOperandAndPrefixes) {
    const std::vector<CpuCase> cases = {
        {"ES=2000 BX=0200 [2000:0200]=00,03", "26 FF 27", "IP=0300"},                     // ES: JMP [BX]
        {"ES=2000 BX=0200 [2000:0200]=00,03,00,30", "26 FF 1F",
         "CS=3000 IP=0300 SP=FFFA [FFFA]=03,01,00,10"},                                     // ES: CALL FAR [BX]
        {"ES=2000 BX=0200 [2000:0200]=00,03", "26 FF 37", "SP=FFFC [FFFC]=00,03"},        // ES: PUSH [BX]
        {"ES=2000 BX=0200 [2000:0200]=00,03,00,30", "26 8B 07 26 FF EB", "CS=3000 IP=0300", 2},  // JMP FAR AX
        {"ES=2000 BX=0200 AL=03 [2000:0200]=05", "26 F6 27", "AX=000F IP=0103"},          // ES: MUL [BX]
        {"ES=2000 BX=0200 AL=FF [2000:0200]=02", "F3 26 F6 2F", "AX=0002 IP=0104"},       // REP ES: IMUL
        {"ES=2000 BX=0200 AX=0007 [2000:0200]=02", "26 F6 37", "AX=0103"},                // ES: DIV [BX]
        {"ES=2000 CX=0002 SI=0010 DI=0020 [2000:0010]=61,62", "F3 26 A4",
         "CX=0000 IP=0103 [2000:0020]=61,62", 2},                                           // REP ES: MOVSB
        {"ES=2000 CX=0003 DI=0020 AL=62 [2000:0020]=61,62,63", "F2 AE",
         "CX=0001 DI=0022 IP=0102 +ZF", 2},                                                 // REPNE SCASB
    };
    for (const CpuCase& c : cases) {
        for (bool inRun : {false, true}) {
            SCOPED_TRACE(std::string(c.code) + (inRun ? " in Run" : " by Step"));
            TestMachine m;
            ApplyState(m, c.before);
            m.Load(HexBytes(c.code));
            if (inRun) {
                EXPECT_EQ(m.cpu.Run(static_cast<std::uint64_t>(c.steps)), static_cast<std::uint64_t>(c.steps));
            } else {
                for (int i = 0; i < c.steps; ++i) m.cpu.Step();
            }
            ExpectState(m, c.after);
        }
    }
}

TEST(CpuMemory, WordsWrapInTheirSegmentAndAddressesAtOneMegabyte) {
    RunCases({
        {"BX=FFFF [FFFF]=34 [0000]=12", "8B 07", "AX=1234"},                                // MOV AX,[FFFF]
        {"BX=FFFF AX=ABCD", "89 07", "[FFFF]=CD [0000]=AB [1000:0000]=AB"},
        {"[0000:0000]=77 DS=FFFF", "A0 10 00", "AL=77"},                                    // FFFF:0010 is 00000
        {"DS=FFFF AX=1234", "A3 0F 00", "[FFFF:000F]=34 [0000:0000]=12"},
        {"IP=FFFF [1000:0000]=42", "B0", "AL=42 IP=0001"},                                  // code wraps too
        {"", "C6 06 06 01 42 B0 00", "AL=42", 2},                                           // code sees code written
        {"", "F0 90", "IP=0102"},                                                           // LOCK NOP
        {"", "F1 90", "IP=0102"},                                                           // F1 is LOCK
        {"", "9B", "IP=0101"},                                                              // WAIT
        {"BX=0200 [0200]=12", "D8 07", "IP=0102 [0200]=12"},                                // ESC: nothing
        {"", "DF 06 00 02", "IP=0104"},
    });
}

TEST(CpuMemory, AWatchedRangeMarksWrites) {
    TestMachine m;
    m.memory.Watch(0xB8000, 0x1000);
    ApplyState(m, "ES=B800 DI=0000 AX=0741");
    m.Load(HexBytes("AB 90"));
    m.cpu.Step();
    EXPECT_TRUE(m.memory.TakeWatchHit());
    EXPECT_FALSE(m.memory.TakeWatchHit());
    m.cpu.Step();
    EXPECT_FALSE(m.memory.TakeWatchHit());
}

TEST(CpuPrefixes, ALongRunOfPrefixesEndsAsItsOwnInstruction) {
    TestMachine m;
    std::vector<std::uint8_t> code(40, 0x26);
    code.push_back(0x90);
    m.Load(code);
    EXPECT_EQ(m.cpu.Step(), StepResult::Ran);
    EXPECT_EQ(m.cpu.regs.ip, 0x0100 + kMaxPrefixes);
    EXPECT_EQ(m.cpu.Run(2), 2u);  // fifteen more, then ten with the NOP
    EXPECT_EQ(m.cpu.regs.ip, 0x0100 + 41);
}

TEST(CpuRun, BudgetBreakpointsHaltAndStop) {
    {
        TestMachine m;
        m.Load(HexBytes("EB FE"));
        EXPECT_EQ(m.cpu.Run(1000), 1000u);
        EXPECT_EQ(m.cpu.LastStop(), StopReason::Budget);
        EXPECT_EQ(m.cpu.InstructionCount(), 1000u);
    }
    {
        TestMachine m;
        m.Load(HexBytes("90 90 90 90 90 F4"));
        Breakpoints stops;
        stops.Add(0x1000, 0x0103);
        stops.Add(0x1000, 0x0100);  // where Run starts: not stopped at
        EXPECT_EQ(m.cpu.Run(100, &stops), 3u);
        EXPECT_EQ(m.cpu.LastStop(), StopReason::Breakpoint);
        EXPECT_EQ(m.cpu.regs.ip, 0x0103);
        EXPECT_EQ(m.cpu.InstructionCount(), 3u);
        EXPECT_EQ(m.cpu.Run(100, &stops), 3u);
        EXPECT_EQ(m.cpu.LastStop(), StopReason::Halted);
        EXPECT_EQ(m.cpu.regs.ip, 0x0106);
        EXPECT_EQ(m.cpu.Run(100, &stops), 0u);
        EXPECT_EQ(m.cpu.LastStop(), StopReason::Halted);
    }
    {
        TestMachine m;
        m.stopOnTrap = true;
        m.SetVector(0x20, kTrapSegment, static_cast<std::uint16_t>(kTrapOffset + 0x20));
        m.Load(HexBytes("90 CD 20 90"));
        EXPECT_EQ(m.cpu.Run(100), 3u);  // NOP, INT 20, the trap
        EXPECT_EQ(m.cpu.LastStop(), StopReason::Stopped);
        EXPECT_EQ(m.cpu.regs.ip, 0x0103);
    }
}

// Breakpoints hold for the Run they are given to, wherever they are: a later
// Run without them goes past, a trap address with a breakpoint on it stops
// before its service and still reaches the service afterwards, and a stop
// asked for by the last instruction of the budget is reported as a stop.
// Run goes from one instruction to the next with a single look for a trap
// or breakpoint; an instruction that can change what else it must look at
// (STI, POPF, IRET, a port whose host asks for an interrupt or a stop) has
// that seen before the next instruction runs.
TEST(CpuRun, WhatAnInstructionChangesIsSeenBeforeTheNext) {
    struct PortMachine : TestMachine {
        void Out(std::uint16_t port, std::uint8_t value) override {
            TestMachine::Out(port, value);
            if (port == 0x20) cpu.RequestInterrupt(0x08);
            if (port == 0x21) cpu.Stop();
        }
    };
    struct Case {
        const char* what;
        const char* code;
        bool interruptsOn;
        bool requestFirst;
        std::uint8_t vector;
        std::uint16_t returnTo;  // the IP the interrupt pushed; 0: Run stops there
    };
    // Each first instruction runs on Run's closer look; the second on its
    // common path.
    const Case cases[] = {
        {"STI with a request waiting", "FB 90 90 F4", false, true, 0x08, 0x0101},
        {"OUT whose host requests an interrupt", "90 E6 20 90 90 F4", true, false, 0x08, 0x0103},
        {"OUT whose host stops the run", "90 E6 21 90 90 F4", true, false, 0x08, 0},
        {"POPF setting TF: a trap after the next instruction", "B8 00 01 50 9D 90 90 F4", false, false, 0x01,
         0x0106},
        {"IRET to flags with TF", "B8 00 01 50 0E B8 0B 01 50 CF 90 90 90 F4", false, false, 0x01, 0x010C},
        // MOV SS holds interrupts for one instruction only: after it the
        // request from the OUT two instructions on is taken at once.
        {"MOV SS, then OUT whose host requests an interrupt", "8C D0 8E D0 90 E6 20 90 90 F4", true, false, 0x08,
         0x0107},
    };
    for (const Case& c : cases) {
        PortMachine m;
        m.SetVector(c.vector, 0x2000, 0x0000);
        m.LoadAt(0x2000, 0x0000, HexBytes("F4"));
        m.Load(HexBytes(c.code));
        m.cpu.regs.SetFlag(flag::IF, c.interruptsOn);
        if (c.requestFirst) m.cpu.RequestInterrupt(c.vector);
        m.cpu.Run(100);
        if (c.returnTo == 0) {
            EXPECT_EQ(m.cpu.LastStop(), StopReason::Stopped) << c.what;
            EXPECT_EQ(m.cpu.regs.ip, 0x0103) << c.what;
            continue;
        }
        EXPECT_EQ(m.cpu.regs.cs, 0x2000) << c.what;
        EXPECT_EQ(m.memory.Read16(m.cpu.regs.ss, m.cpu.regs.sp), c.returnTo) << c.what;
    }
}

// A service behind a trap address runs in Run's common path; what it asks
// for (an interrupt, a stop) is seen before the next instruction.
TEST(CpuRun, WhatAServiceAsksForIsSeenBeforeTheNextInstruction) {
    struct ServiceMachine : TestMachine {
        bool stop = false;
        void Trap(std::uint8_t number, Cpu& c) override {
            TestMachine::Trap(number, c);
            if (stop) c.Stop();
            else c.RequestInterrupt(0x08);
        }
    };
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "a stop" : "an interrupt");
        ServiceMachine m;
        m.stop = stop;
        m.SetVector(0x21, kTrapSegment, static_cast<std::uint16_t>(kTrapOffset + 0x21));
        m.SetVector(0x08, 0x2000, 0x0000);
        m.LoadAt(0x2000, 0x0000, HexBytes("F4"));
        m.Load(HexBytes("90 90 CD 21 90 90 F4"));
        m.cpu.regs.SetFlag(flag::IF, true);
        const std::uint64_t ran = m.cpu.Run(100);
        if (stop) {
            EXPECT_EQ(ran, 4u);  // NOP, NOP, INT 21, the service
            EXPECT_EQ(m.cpu.LastStop(), StopReason::Stopped);
            EXPECT_EQ(m.cpu.regs.ip, 0x0104);
            continue;
        }
        EXPECT_EQ(m.cpu.regs.cs, 0x2000);
        EXPECT_EQ(m.memory.Read16(m.cpu.regs.ss, m.cpu.regs.sp), 0x0104);  // taken before the NOP after INT 21
        EXPECT_EQ(m.traps, std::vector<std::uint8_t>{0x21});
    }
}

TEST(CpuRun, BreakpointsHoldForTheirRunOnly) {
    {
        TestMachine m;
        m.Load(HexBytes("90 90 90 90 F4"));
        Breakpoints stops;
        stops.Add(0x1000, 0x0102);
        stops.Add(0x1000, 0x0102);
        EXPECT_EQ(m.cpu.Run(100, &stops), 2u);
        EXPECT_EQ(m.cpu.LastStop(), StopReason::Breakpoint);
        m.cpu.regs.ip = 0x0100;
        EXPECT_EQ(m.cpu.Run(100), 5u);
        EXPECT_EQ(m.cpu.LastStop(), StopReason::Halted);
    }
    {
        TestMachine m;
        m.stopOnTrap = true;
        m.SetVector(0x20, kTrapSegment, static_cast<std::uint16_t>(kTrapOffset + 0x20));
        m.Load(HexBytes("90 CD 20 90"));
        Breakpoints stops;
        stops.Add(kTrapSegment, static_cast<std::uint16_t>(kTrapOffset + 0x20));
        EXPECT_EQ(m.cpu.Run(100, &stops), 2u);  // NOP, INT 20
        EXPECT_EQ(m.cpu.LastStop(), StopReason::Breakpoint);
        EXPECT_EQ(m.cpu.regs.cs, kTrapSegment);
        EXPECT_EQ(m.cpu.Run(100), 1u);  // the trap
        EXPECT_EQ(m.cpu.LastStop(), StopReason::Stopped);
        EXPECT_EQ(m.cpu.regs.ip, 0x0103);
        m.cpu.regs.ip = 0x0101;
        EXPECT_EQ(m.cpu.Run(2), 2u);  // INT 20 and the trap, the budget's last
        EXPECT_EQ(m.cpu.LastStop(), StopReason::Stopped);
        EXPECT_EQ(m.cpu.regs.ip, 0x0103);
    }
}

TEST(CpuRun, RepeatedStringsCountEachIterationAndIgnoreTheirOwnBreakpoint) {
    TestMachine m;
    ApplyState(m, "CX=000A AL=55 DI=0300");
    m.Load(HexBytes("90 F3 AA F4"));
    EXPECT_EQ(m.cpu.Run(5), 5u);
    ExpectState(m, "CX=0006 IP=0101");
    Breakpoints stops;
    stops.Add(0x1000, 0x0101);
    EXPECT_EQ(m.cpu.Run(100, &stops), 7u);  // six iterations, HLT
    ExpectState(m, "CX=0000 IP=0104");
}

// A program that writes the bytes it runs next runs what it wrote: the very
// next instruction, one further on, and code a repeated store lays down.
TEST(CpuRun, CodeWrittenJustAheadRunsAsWritten) {
    struct Row {
        const char* code;
        const char* after;
    };
    const Row rows[] = {
        // MOV BYTE [010D],41 then MOV BYTE [010C],41 over two NOPs: INC CX twice.
        {"31 C9 C6 06 0D 01 41 C6 06 0C 01 41 90 90 F4", "CX=0002"},
        // REP STOSB of three INC DX over the NOPs just after it.
        {"B9 03 00 BF 0B 01 B0 42 FC F3 AA 90 90 90 F4", "DX=0003"},
    };
    for (const Row& row : rows) {
        for (int way = 0; way < 3; ++way) {
            SCOPED_TRACE(std::string(row.code) + (way == 0 ? ", Run" : way == 1 ? ", Run with a breakpoint" : ", Step"));
            TestMachine m;
            m.Load(HexBytes(row.code));
            Breakpoints stops;
            stops.Add(0x2000, 0x0000);  // never reached
            if (way == 2) {
                for (int i = 0; i < 100 && m.cpu.Step() != StepResult::Halted; ++i) {
                }
            } else {
                m.cpu.Run(100, way == 1 ? &stops : nullptr);
                EXPECT_EQ(m.cpu.LastStop(), StopReason::Halted);
            }
            ExpectState(m, row.after);
        }
    }
}

TEST(CpuRun, ResetClearsStateButMemory) {
    TestMachine m;
    m.memory.Write8(0, 0, 0x12);
    m.cpu.regs.ax = 0x1234;
    m.cpu.RequestInterrupt(8);
    m.cpu.Reset(0x1000, 0x0100);
    EXPECT_EQ(m.cpu.regs.ax, 0);
    EXPECT_EQ(m.cpu.regs.flags, flag::kReset);
    EXPECT_EQ(m.cpu.regs.cs, 0x1000);
    EXPECT_FALSE(m.cpu.InterruptPending());
    EXPECT_EQ(m.memory.Read8(0, 0), 0x12);
}

}  // namespace

namespace {

// The interpreter and DecodeInstruction read the same bytes: for every opcode
// and group entry, in register and memory forms, the CPU moves IP by the
// decoded length (displacements and immediates of zero make every jump and
// call land on the next instruction). Left out: the prefixes, the far jump,
// returns, interrupts and whatever leaves CS (a divide error, POP CS, MOV CS,
// calls and jumps through r/m).
TEST(CpuDecode, InstructionLengthsMatchTheOpcodeTable) {
    const std::uint8_t forms[] = {0x00, 0x06, 0x46, 0x87, 0xC1, 0xC7};
    int checked = 0;
    for (unsigned op = 0; op < 256; ++op) {
        const OpcodeInfo& p = PrimaryOpcode(static_cast<std::uint8_t>(op));
        if (p.IsPrefix()) continue;
        if (op == 0xEA || op == 0x9A || (op >= 0xC0 && op <= 0xC3) || (op >= 0xC8 && op <= 0xCF)) continue;
        for (std::uint8_t form : forms) {
            for (unsigned reg = 0; reg < (p.HasModRM() ? 8u : 1u); ++reg) {
                TestMachine m;
                ApplyState(m, "DS=2000 ES=2000 SS=2000 SP=FFF0 AX=0001 BX=0002 CX=0003 DX=0000 SI=0004 DI=0006 BP=0008");
                for (unsigned a = 0; a < 0x10000; a += 1) m.memory.Write8(0x2000, static_cast<std::uint16_t>(a), 1);
                m.SetVector(0, 0x3000, 0);
                std::vector<std::uint8_t> code{static_cast<std::uint8_t>(op)};
                if (p.HasModRM()) code.push_back(static_cast<std::uint8_t>((form & 0xC7) | (reg << 3)));
                code.resize(12, 0x00);
                m.Load(code);
                DecodedInstruction d = DecodeInstruction(m.memory, 0x1000, 0x0100);
                m.cpu.Step();
                if (m.cpu.regs.cs != 0x1000) continue;
                if (op == 0xFF || op == 0xFE) {
                    if (reg >= 2 && reg <= 5) continue;  // CALL and JMP through r/m
                }
                EXPECT_EQ(m.cpu.regs.ip, 0x0100 + d.length) << std::hex << "opcode " << op << " modrm " << int(code.size() > 1 ? code[1] : 0);
                ++checked;
            }
            if (!p.HasModRM()) break;
        }
    }
    EXPECT_GT(checked, 1500);
}

}  // namespace
