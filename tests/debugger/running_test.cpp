// T, P and G on the real CPU, A and U over the codec: the chapters' programs
// typed with A and run, on a stand-in PC with a small INT 20h and 21h.
#include <gtest/gtest.h>

#include <fstream>

#include "debugger/debugger.h"
#include "tests/debugger/fake_host.h"

namespace {

using Rows = std::vector<std::string>;

using Session = DebugSession;

TEST(Running, TraceTheChapterOneAddition) {
    Session s;
    s.host.keys = {Key{Key::Char, '0'}, Key{Key::Char, '1'}, Key{Key::Char, ' '},
                   Key{Key::Char, 'D'}, Key{Key::Char, '8'}, Key{Key::Enter, 13}};
    auto rows = s.Type({"R AX", "2", "R BX", "3", "E 0100", "T"});
    Rows tail(rows.end() - 5, rows.end());
    EXPECT_EQ(tail, (Rows{
                        "-T",
                        "AX=0005 BX=0003 CX=0000 DX=0000 SP=FFEE BP=0000 SI=0000 DI=0000",
                        "DS=1149 ES=1149 SS=1149 CS=1149 IP=0102 NV UP EI PL NZ NA PE NC",
                        "1149:0102 F9            STC",
                        "-Q",
                    }));
}

TEST(Running, AssembleThenGoPrintsAndEnds) {
    Session s;
    auto rows = s.Type({"A", "MOV AH, 02", "MOV DL, 31", "INT 21", "INT 20", "", "G", "G"});
    EXPECT_EQ(rows, (Rows{
                        "-A",
                        "1149:0100 MOV AH, 02",
                        "1149:0102 MOV DL, 31",
                        "1149:0104 INT 21",
                        "1149:0106 INT 20",
                        "1149:0108 ",
                        "-G",
                        "1",
                        "Program terminated normally",
                        "-G",
                        "1",
                        "Program terminated normally",
                        "-Q",
                    }));
}

TEST(Running, AssembleErrorKeepsTheAddress) {
    Session s;
    auto rows = s.Type({"A 0200", "MOV AH, 02", "FOO", "RET", "", "U 0200 0202"});
    EXPECT_EQ(rows, (Rows{
                        "-A 0200",
                        "1149:0200 MOV AH, 02",
                        "1149:0202 FOO",
                        "          ^ Error",
                        "1149:0202 RET",
                        "1149:0203 ",
                        "-U 0200 0202",
                        "1149:0200 B402          MOV     AH,02",
                        "1149:0202 C3            RET",
                        "-Q",
                    }));
}

TEST(Running, GoToABreakpointShowsTheRegisters) {
    Session s;
    s.host.keys = {Key{Key::Char, '2'}};
    auto rows = s.Type({"A", "MOV AH, 01", "INT 21", "SUB AL, 30", "INT 20", "", "G 0106"});
    Rows tail(rows.end() - 5, rows.end());
    EXPECT_EQ(tail, (Rows{
                        "2",
                        "AX=0102 BX=0000 CX=0000 DX=0000 SP=FFEE BP=0000 SI=0000 DI=0000",
                        "DS=1149 ES=1149 SS=1149 CS=1149 IP=0106 NV UP EI PL NZ NA PO NC",
                        "1149:0106 CD20          INT     20",
                        "-Q",
                    }));
}

// P goes over a CALL, a LOOP and an INT in one step each; T goes into them.
TEST(Running, ProceedOverCallLoopAndInt) {
    Session s;
    s.Type({"A", "MOV DL, 31", "MOV CX, 0003", "CALL 0200", "INC DL", "LOOP 0105", "INT 20", "",
            "A 0200", "MOV AH, 02", "INT 21", "RET", "", "P", "P"});
    auto step = [&](const std::string& command) {
        std::size_t before = s.host.Transcript().size();
        s.Type({command});
        auto rows = s.host.Transcript();
        return Rows(rows.begin() + static_cast<long>(before), rows.end() - 1);  // without the -Q
    };
    // P at the CALL: the routine runs whole and prints its character.
    EXPECT_EQ(step("P"), (Rows{
                             "-P",
                             "1",
                             "AX=0200 BX=0000 CX=0003 DX=0031 SP=FFEE BP=0000 SI=0000 DI=0000",
                             "DS=1149 ES=1149 SS=1149 CS=1149 IP=0108 NV UP EI PL NZ NA PO NC",
                             "1149:0108 FEC2          INC     DL",
                         }));
    step("P");
    // P at the LOOP: all the passes that are left, to the INT 20 after it.
    auto loop = step("P");
    ASSERT_EQ(loop.size(), 5u);
    EXPECT_EQ(loop[1], "23");
    EXPECT_EQ(loop[4], "1149:010C CD20          INT     20");
    // P at the INT 20: the program ends.
    EXPECT_EQ(step("P"), (Rows{"-P", "Program terminated normally"}));
    // T at the CALL goes in, the return address on the stack.
    s.Type({"P", "P"});
    auto in = step("T");
    ASSERT_EQ(in.size(), 4u);
    EXPECT_EQ(in[1].substr(32, 7), "SP=FFEC");
    EXPECT_EQ(in[3], "1149:0200 B402          MOV     AH,02");
}

TEST(Running, ProceedOverARepeatedStringTraceOnePass) {
    Session s;
    auto rows = s.Type({"A", "MOV CX, 0004", "MOV DI, 0300", "MOV AL, 41", "REP STOSB", "INT 20", "",
                        "G 0108", "T", "R CX", "", "P", "R CX", "", "D 0300 L 4"});
    auto at = [&](const std::string& row) { return std::find(rows.begin(), rows.end(), row) != rows.end(); };
    EXPECT_TRUE(at("CX 0003")) << "one T: one pass";
    EXPECT_TRUE(at("CX 0000")) << "P: the rest";
    EXPECT_TRUE(at("1149:0300 41 41 41 41                                      AAAA"));
}

TEST(Running, BreakStopsARunningGo) {
    Session s;
    s.host.breakPending = true;  // Ctrl-Break comes while G runs JMP $
    auto rows = s.Type({"A", "JMP 0100", "", "G"});
    Rows tail(rows.end() - 4, rows.end());
    EXPECT_EQ(tail[0], "AX=0000 BX=0000 CX=0000 DX=0000 SP=FFEE BP=0000 SI=0000 DI=0000");
    EXPECT_EQ(tail[2], "1149:0100 EBFE          JMP     0100");
}

TEST(Running, BreakpointsAreNotWrittenIntoTheProgram) {
    Session s;
    auto rows = s.Type({"A", "NOP", "NOP", "INT 20", "", "G 0101 0102", "D 0100 L 3"});
    EXPECT_EQ(rows[rows.size() - 2], "1149:0100 90 90 CD                                         ...");
}

TEST(Running, EndedProgramRestartsFromItsStart) {
    Session s;
    auto rows = s.Type({"A", "INC AX", "INT 20", "", "G", "R"});
    auto it = std::find(rows.begin(), rows.end(), "Program terminated normally");
    ASSERT_NE(it, rows.end());
    EXPECT_EQ(rows[rows.size() - 3], "DS=1149 ES=1149 SS=1149 CS=1149 IP=0100 NV UP EI PL NZ NA PO NC");
    EXPECT_EQ(rows[rows.size() - 4].substr(0, 7), "AX=0000");
}

// After "Program terminated normally" the registers are those the program
// was loaded with (BX:CX its size), whatever R set before the run; memory
// stays as the program left it. The README says so.
TEST(Running, RegistersAfterTheEndAreThoseOfTheLoad) {
    Session s;
    // MOV BYTE PTR [0200],41 and INT 20.
    const char program[] = {'\xC6', '\x06', '\x00', '\x02', '\x41', '\xCD', '\x20'};
    std::ofstream(s.host.folder() / "MARK.COM", std::ios::binary).write(program, sizeof program);
    auto rows = s.Type({"N MARK.COM", "L", "R BX", "5", "R DX", "7", "R IP", "0105", "G=0100", "R", "D 0200 L 1", "G"});
    auto end = std::find(rows.begin(), rows.end(), "Program terminated normally");
    ASSERT_NE(end, rows.end());
    EXPECT_EQ(end[1], "-R");
    EXPECT_EQ(end[2], "AX=0000 BX=0000 CX=0007 DX=0000 SP=FFFE BP=0000 SI=0000 DI=0000");
    EXPECT_EQ(end[3], "DS=115E ES=115E SS=115E CS=115E IP=0100 NV UP EI PL NZ NA PO NC");
    EXPECT_EQ(end[6], "115E:0200 41                                               A");
    EXPECT_EQ(rows[rows.size() - 2], "Program terminated normally") << "a second G runs it again from its start";
}

// The program's own INT 3 stops G as a breakpoint of the debugger's does,
// the registers as they are after it; G again goes on from there. CD 03 is
// the same INT 3 in two bytes.
TEST(Running, GoStopsAtTheProgramsOwnInt3) {
    Session s;
    auto rows = s.Type({"A", "MOV AL, 02", "ADD AL, 03", "INT 3", "MOV BL, AL", "DB CD, 03", "INT 20", "", "G", "G", "G"});
    Rows tail(rows.end() - 11, rows.end() - 1);
    EXPECT_EQ(tail, (Rows{
                        "-G",
                        "AX=0005 BX=0000 CX=0000 DX=0000 SP=FFEE BP=0000 SI=0000 DI=0000",
                        "DS=1149 ES=1149 SS=1149 CS=1149 IP=0105 NV UP EI PL NZ NA PE NC",
                        "1149:0105 88C3          MOV     BL,AL",
                        "-G",
                        "AX=0005 BX=0005 CX=0000 DX=0000 SP=FFEE BP=0000 SI=0000 DI=0000",
                        "DS=1149 ES=1149 SS=1149 CS=1149 IP=0109 NV UP EI PL NZ NA PE NC",
                        "1149:0109 CD20          INT     20",
                        "-G",
                        "Program terminated normally",
                    }));
}

// T on INT 3 is taken by the debugger as well, and P goes over it.
TEST(Running, TraceAndProceedOverInt3) {
    Session s;
    auto rows = s.Type({"A", "INT 3", "INT 3", "NOP", "", "T", "P"});
    auto at = [&](const std::string& row) { return std::find(rows.begin(), rows.end(), row) != rows.end(); };
    EXPECT_TRUE(at("1149:0101 CC            INT     3"));
    EXPECT_TRUE(at("1149:0102 90            NOP"));
    EXPECT_EQ(s.host.registers().sp, 0xFFEE);
}

// A program that sets a handler of its own for INT 3 gets it.
TEST(Running, AProgramsOwnInt3HandlerRuns) {
    Session s;
    // The handler at 0200 counts in DX and returns.
    auto rows = s.Type({"A 0200", "INC DX", "IRET", "", "E 0:C 00 02 49 11", "A", "INT 3", "INT 3", "INT 20", "", "G"});
    EXPECT_EQ(rows[rows.size() - 2], "Program terminated normally");
    EXPECT_EQ(s.host.registers().dx, 0x0000) << "the registers are the program's start again";
}

// T runs as the trap flag runs the 8086: no trap after MOV SS or POP SS,
// so the instruction after it runs in the same step; PUSHF pushes the flags
// with TF set; a TF the program sets itself is gone after the step.
TEST(Running, TraceAsTheTrapFlagDoes) {
    Session s;
    s.Type({"A", "MOV AX, 1149", "MOV SS, AX", "MOV SP, 0200", "PUSH AX", "POP SS", "INC BX", "PUSHF", "POPF", "NOP", ""});
    auto step = [&] {
        std::size_t before = s.host.Transcript().size();
        s.Type({"T"});
        auto rows = s.host.Transcript();
        return Rows(rows.begin() + static_cast<long>(before), rows.end() - 1);
    };
    step();
    EXPECT_EQ(step(), (Rows{
                          "-T",
                          "AX=1149 BX=0000 CX=0000 DX=0000 SP=0200 BP=0000 SI=0000 DI=0000",
                          "DS=1149 ES=1149 SS=1149 CS=1149 IP=0108 NV UP EI PL NZ NA PO NC",
                          "1149:0108 50            PUSH    AX",
                      }));
    step();
    auto popSS = step();
    ASSERT_EQ(popSS.size(), 4u);
    EXPECT_EQ(popSS[1], "AX=1149 BX=0001 CX=0000 DX=0000 SP=0200 BP=0000 SI=0000 DI=0000");
    EXPECT_EQ(popSS[3], "1149:010B 9C            PUSHF");
    step();
    EXPECT_EQ(s.host.memory().Read16(0x1149, 0x01FE), 0xF302) << "IF, TF and the bits that read as ones";
    auto popf = step();
    ASSERT_EQ(popf.size(), 4u);
    EXPECT_EQ(popf[3], "1149:010D 90            NOP");
    EXPECT_EQ(s.host.registers().flags & flag::TF, 0);
}

// A TF the program set itself (POPF) and ran with under G is still set
// when G stops at a breakpoint; the T after it runs the next instruction
// under the debugger's own trap, not into the handler of INT 1.
TEST(Running, TraceAfterTheProgramSetTheTrapFlag) {
    Session s;
    s.Type({"A", "MOV AX, 0100", "PUSH AX", "POPF", "INC BX", "INC CX", "NOP", "", "G 0106"});
    ASSERT_TRUE(s.host.registers().flags & flag::TF) << "the program's TF, as G left it";
    std::size_t before = s.host.Transcript().size();
    s.Type({"T"});
    auto rows = s.host.Transcript();
    EXPECT_EQ(Rows(rows.begin() + static_cast<long>(before), rows.end() - 1),
              (Rows{
                  "-T",
                  "AX=0100 BX=0001 CX=0001 DX=0000 SP=FFEE BP=0000 SI=0000 DI=0000",
                  "DS=1149 ES=1149 SS=1149 CS=1149 IP=0107 NV UP DI PL NZ NA PO NC",
                  "1149:0107 90            NOP",
              }));
}

// The instruction line of R and T ends with the memory the instruction
// uses, at column 68: its segment as the 8086 takes it, the offset, and the
// byte or word there.
TEST(Running, InstructionLineShowsTheMemoryOperand) {
    Session s;
    s.Type({"E 0010 34 12", "A", "MOV AX, [0010]", "MOV BX, 0008", "ADD [BX+SI+8], AL", "MOV BP, FFEC",
            "MOV CL, [BP+2]", "ES: MOV AX, [BX+8]", "LEA DX, [BX+8]", "MOV BYTE PTR [0012], 00", "MOV AL, [0011]", ""});
    auto line = [&](const std::string& command) {
        std::size_t before = s.host.Transcript().size();
        s.Type({command});
        return s.host.Transcript()[before + 3];
    };
    // 0123456789 123456789 123456789 123456789 123456789 123456789 1234567
    EXPECT_EQ(line("R"), "1149:0100 A11000        MOV     AX,[0010]                          DS:0010=1234");
    line("T");
    EXPECT_EQ(line("T"), "1149:0106 004008        ADD     [BX+SI+08],AL                      DS:0010=34");
    line("T");
    EXPECT_EQ(line("T"), "1149:010C 8A4E02        MOV     CL,[BP+02]                         SS:FFEE=00");
    EXPECT_EQ(line("T"), "1149:010F 26            ES:");
    EXPECT_EQ(line("T"), "1149:0113 8D5708        LEA     DX,[BX+08]");
    EXPECT_EQ(line("T"), "1149:0116 C606120000    MOV     BYTE PTR [0012],00                 DS:0012=00");
    EXPECT_EQ(line("T"), "1149:011B A01100        MOV     AL,[0011]                          DS:0011=12");
}

// N with parameters puts them into the prefix at once: the next G runs
// the program with that command tail (the stand-in's DOS keeps the tail).
TEST(Running, NameSetsTheCommandTailForGo) {
    Session s;
    // Prints the command tail from 81h up to its 0D.
    auto rows = s.Type({"A", "MOV SI, 0081", "LODSB", "CMP AL, 0D", "JZ 0110", "MOV DL, AL", "MOV AH, 02", "INT 21",
                        "JMP 0103", "INT 20", "", "N HELLO.TXT WORLD", "G"});
    EXPECT_EQ(rows[rows.size() - 3], " HELLO.TXT WORLD");
    EXPECT_EQ(s.host.tails, (std::vector<std::string>{"1149  HELLO.TXT WORLD"}));
}

// The manual's forms of A and the 8087's instructions, typed and listed.
TEST(Running, AssembleTheManualsFormsAndThe8087) {
    Session s;
    auto rows = s.Type({"A", "MOV WO [BX],1234", "INC BY 34[BP+SI]", "MOV AX,[BP][SI]", "JMP SHORT 0112",
                        "WAIT", "FLD QWORD PTR [BX]", "FADD ST,ST(1)", "FSTP ST(1)", "FINIT", "", "U 0100 0113"});
    Rows tail(rows.end() - 11, rows.end() - 1);
    EXPECT_EQ(tail, (Rows{
                        "-U 0100 0113",
                        "1149:0100 C7073412      MOV     WORD PTR [BX],1234",
                        "1149:0104 FE4234        INC     BYTE PTR [BP+SI+34]",
                        "1149:0107 8B02          MOV     AX,[BP+SI]",
                        "1149:0109 EB07          JMP     0112",
                        "1149:010B 9B            WAIT",
                        "1149:010C DD07          FLD     QWORD PTR [BX]",
                        "1149:010E D8C1          FADD    ST,ST(1)",
                        "1149:0110 DDD9          FSTP    ST(1)",
                        "1149:0112 DBE3          FINIT",
                    }));
}

}  // namespace
