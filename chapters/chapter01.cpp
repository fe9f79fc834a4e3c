// Chapter 1: getting started with the debugger. The learner starts DEBUG, sets
// AX and BX with R, enters the two bytes of an addition with E and runs it
// with T.
#include "chapters/scripts.h"

using namespace script;

const ChapterScript& chapter01Script() {
    static const ChapterScript script{{
        // Page 1: the practice PC and its disk, starting the debugger, the first
        // register display
        {PromptKind::FirstPage, {
            Text("To get started in assembly-language programming, please do the following:"),
            Blank,
            Text("1.  Start pc, the practice PC of this course: every exercise is done on it."),
            Blank,
            Text("2.  Its drive A: holds the course disk, DEBUG.COM included: nothing to copy."),
            Blank,
            Text("3.  Work from the A drive, where pc starts you off: at the A> prompt type"),
            Text("    DEBUG and then press the ENTER key."),
            Blank,
            Text("4.  The debugger answers with its own prompt, a dash (-).  After the dash"),
            Text("    type the letter R, which asks for the registers, and press ENTER."),
            Blank,
            Text("5.  Your screen will then look much like this:"),
            Blank,
            Text("A>DEBUG"),
            Text("-R"),
            Text("AX=0000 BX=0000 CX=0000 DX=0000 SP=FFEE BP=0000 SI=0000 DI=0000"),
            Text("DS=1149 ES=1149 SS=1149 CS=1149 IP=0100 NV UP EI PL NZ NA PO NC"),
            Text("1149:0100 BCDDF9    MOV    SP,F9DD"),
        }},
        // Page 2: registers; setting AX with R AX
        {PromptKind::MiddlePage, {
            Text("On pc the numbers on your screen match the ones in these examples.  On"),
            Text("another machine they may vary a little (the segment 1149, for one), but"),
            Text("the principles of programming that you learn here stay just the same."),

            Blank,
            Text("AX, BX and the other names in the display are called registers.  Each is"),
            Text("a small storage place inside the processor with a job of its own.  We will"),
            Text("meet them a few at a time, so that there is never too much to sort out."),
            Blank,
            Text("Below the display, at the dash, type R AX and press ENTER.  The debugger"),
            Text("shows AX 0000, the value now in AX, and on the next line a colon, where"),
            Text("it waits for a new value.  Your screen then looks like this:"),
            Blank,
            Text("AX=0000 BX=0000 CX=0000 DX=0000 SP=FFEE BP=0000 SI=0000 DI=0000"),
            Text("DS=1149 ES=1149 SS=1149 CS=1149 IP=0100 NV UP EI PL NZ NA PO NC"),
            Text("1149:0100 BCDDF9    MOV    SP,F9DD"),
            Text("-R AX"),
            Text("AX 0000"),
            Text(":"),
            Blank,
            Text("After the colon type 2, so that the line reads :2, and press ENTER."),
        }},
        // Page 3: AX changed; a BASIC addition; setting BX with R BX
        {PromptKind::MiddlePage, {
            Text("Now type R and press ENTER, and note that AX shows 0002 instead of 0000."),
            Blank,
            Text("AX=0002 BX=0000 CX=0000 DX=0000 SP=FFEE BP=0000 SI=0000 DI=0000"),
            Text("DS=1149 ES=1149 SS=1149 CS=1149 IP=0100 NV UP EI PL NZ NA PO NC"),
            Text("1149:0100 BCDDF9    MOV    SP,F9DD"),
            Blank,
            Text("Let us take a small program written in BASIC and see whether we can run"),
            Text("the same thing in assembly language, with the registers doing the work."),
            Blank,
            Text("100  X = 2"),
            Text("110  Y = 3"),
            Text("120  X = X + Y"),
            Text("130  Print X"),
            Blank,
            Text("AX stands for X, and it already holds 2.  BX stands for Y and is to get"),
            Text("the value 3, so at the dash you type the following and press ENTER:"),
            Blank,
            Text("R BX"),
            Text("The debugger answers BX 0000 and, on a new line, a colon.  Next to the"),
            Text("colon type 3, so that the line reads :3, and then press ENTER."),
        }},
        // Page 4: entering 01 D8 with E, running it with T, the sum in AX
        {PromptKind::LastPage, {
            Text("After that entry in BX, a look with R shows the registers like this:"),
            Blank,
            Text("AX=0002 BX=0003 CX=0000 DX=0000 SP=FFEE BP=0000 SI=0000 DI=0000"),
            Text("DS=1149 ES=1149 SS=1149 CS=1149 IP=0100 NV UP EI PL NZ NA PO NC"),
            Text("1149:0100 BCDDF9    MOV    SP,F9DD"),
            Blank,
            Text("Type E 0100 and press ENTER: the debugger shows 1149:0100 and its byte, BC."),
            Blank,
            Text("Type 01 after the BC and press the space bar.  The debugger then shows the"),
            Text("next byte, DD, followed by a period; after it type D8.  The line now reads:"),
            Blank,
            Text("1149:0100  BC.01   DD.D8"),

            Blank,
            Text("Press ENTER (listings call it RETURN), type T at the dash (-T), ENTER again:"),
            Blank,
            Text("AX=0005 BX=0003 CX=0000 DX=0000 SP=FFEE BP=0000 SI=0000 DI=0000"),
            Text("DS=1149 ES=1149 SS=1149 CS=1149 IP=0102 NV UP EI PL NZ NA PE NC"),
            Text("1149:0102 F9         STC"),
            Blank,
            Text("The result of the addition is AX=0005.  Q at the dash leaves the debugger."),
        }},
    }};
    return script;
}
