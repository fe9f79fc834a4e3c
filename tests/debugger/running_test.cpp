// T, P and G on the real CPU, A and U over the codec: the chapters' programs
// typed with A and run, on a stand-in PC with a small INT 20h and 21h.
#include <gtest/gtest.h>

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

}  // namespace
