// Chapter 6: patching the debugger's error message with a beep. The learner
// finds "^ Error" in DEBUG.COM with S and D and puts a beep in front of it.
#include <array>
#include <cstddef>
#include <string_view>

#include "chapters/scripts.h"

using namespace script;

namespace {

// DEBUG.COM in memory from offset 3840 on, where its messages are kept: the
// eight lines of the dump the chapter shows.
constexpr unsigned kDumpStart = 0x3840;
constexpr std::size_t kDumpLines = 8;
constexpr std::array<unsigned char, 16 * kDumpLines> kMessageBytes{
    0x73, 0x5E, 0x20, 0x45, 0x72, 0x72, 0x6F, 0x72, 0x00, 0xAF, 0x32, 0x62, 0x37, 0x45, 0x72, 0x72,
    0x6F, 0x72, 0x20, 0x72, 0x65, 0x61, 0x64, 0x69, 0x6E, 0x67, 0x20, 0x66, 0x69, 0x6C, 0x65, 0x00,
    0xB8, 0x3F, 0x57, 0x72, 0x69, 0x74, 0x69, 0x6E, 0x67, 0x20, 0x00, 0x20, 0x62, 0x79, 0x74, 0x65,
    0x73, 0x0D, 0x0A, 0x00, 0x44, 0x69, 0x73, 0x6B, 0x20, 0x66, 0x75, 0x6C, 0x6C, 0x00, 0x46, 0x69,
    0x6C, 0x65, 0x20, 0x6E, 0x6F, 0x74, 0x20, 0x66, 0x6F, 0x75, 0x6E, 0x64, 0x0D, 0x0A, 0x00, 0x4E,
    0x6F, 0x74, 0x20, 0x65, 0x6E, 0x6F, 0x75, 0x67, 0x68, 0x20, 0x6D, 0x65, 0x6D, 0x6F, 0x72, 0x79,
    0x0D, 0x0A, 0x00, 0x4C, 0x39, 0x50, 0x72, 0x6F, 0x67, 0x72, 0x61, 0x6D, 0x20, 0x74, 0x65, 0x72,
    0x6D, 0x69, 0x6E, 0x61, 0x74, 0x65, 0x64, 0x20, 0x6E, 0x6F, 0x72, 0x6D, 0x61, 0x6C, 0x6C, 0x79,
};

// A dump line: segment:offset, a space, sixteen bytes in hex with a hyphen
// between the eighth and the ninth, two spaces, and the same bytes as
// characters, a period for every byte outside 20 to 7E.
constexpr std::string_view kSegment = "115E:";
constexpr std::size_t kDumpLineLength = kSegment.size() + 4 + 16 * 3 + 2 + 16;
using DumpLine = std::array<char, kDumpLineLength>;

constexpr char HexDigit(unsigned value) { return "0123456789ABCDEF"[value & 0xFu]; }

constexpr DumpLine MakeDumpLine(std::size_t line) {
    DumpLine text{};
    std::size_t at = 0;
    for (char c : kSegment) text[at++] = c;
    unsigned offset = kDumpStart + 16u * static_cast<unsigned>(line);
    for (int shift = 12; shift >= 0; shift -= 4) text[at++] = HexDigit(offset >> shift);
    for (std::size_t i = 0; i < 16; ++i) {
        unsigned byte = kMessageBytes[16 * line + i];
        text[at++] = i == 8 ? '-' : ' ';
        text[at++] = HexDigit(byte >> 4);
        text[at++] = HexDigit(byte);
    }
    text[at++] = ' ';
    text[at++] = ' ';
    for (std::size_t i = 0; i < 16; ++i) {
        unsigned char byte = kMessageBytes[16 * line + i];
        text[at++] = byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '.';
    }
    return text;
}

constexpr std::array<DumpLine, kDumpLines> kDump = [] {
    std::array<DumpLine, kDumpLines> lines{};
    for (std::size_t i = 0; i < kDumpLines; ++i) lines[i] = MakeDumpLine(i);
    return lines;
}();

consteval TextLine Dump(std::size_t line) {
    return Text(std::string_view(kDump[line].data(), kDump[line].size()));
}

}  // namespace

const ChapterScript& chapter06Script() {
    static const ChapterScript script{{
        // Page 1: the silent "^ Error" and the assignment
        {PromptKind::FirstPage, {
            Text("Start the debugger and give it a command it does not know.  Type:"),
            Blank,
            Text("A> DEBUG"),
            Text("x"),
            Blank,
            Text("The debugger answers with an error message, \"^ Error\", but not a sound."),
            Blank,
            Text("Here the silence does no harm, for the message is right before your eyes."),
            Text("But if you were copying a program a page long, you would have to look up"),
            Text("at the screen after every line you typed to be sure of catching errors."),
            Blank,
            Text("If the message came with a beep, you would hear of an error at once,"),
            Text("without having to take your eyes off the page you are copying from."),
            Blank,
            Text("Your next assignment is to change DEBUG.COM so that its message beeps."),
            Blank,
            Text("There will be a few new commands on the way, none of them especially"),
            Text("hard, and afterwards you will work on a couple of other programs in the"),
            Text("same way until the routine comes naturally."),
        }},
        // Page 2: a copy first; the seven-step plan
        {PromptKind::MiddlePage, {
            Text("You are about to change DEBUG.COM itself, so before you begin make a copy"),
            Text("of it: type COPY DEBUG.COM DEBUG.BAK at A>, in case something goes wrong."),
            Blank,
            Text("Here is the plan, step by step:"),
            Blank,
            Text("1.  Load DEBUG.COM into the debugger."),
            Text("2.  Read the program's length in CX with R CX; ENTER leaves CX as it is."),
            Text("3.  Add 0100 to the length with H, to find the end of the program;"),
            Text("    0100 is added because the program starts at offset 0100."),
            Text("4.  Search for \"^ Error\" with S, which gives the address of the ^."),
            Text("5.  Confirm where the message lies with the D command."),
            Text("6.  With E, put character 7, the beep, over the space (20) after the ^."),
            Text("7.  Write the program back to the disk with the W command."),
            Blank,
            Text("These steps alter the program on the disk itself.  A later chapter shows"),
            Text("you how to keep the old program as it is and make a new, corrected one"),
            Text("beside it under a name of its own."),
            Blank,
            Text("So once more: do nothing without a copy, because after the change the"),
            Text("program on the disk is altered for good."),
        }},
        // Page 3: steps 1 to 5 as one dialogue; the dump
        {PromptKind::MiddlePage, {
            Text("A>DEBUG DEBUG.COM               (step 1)"),
            Text("-R CX                           (step 2)"),
            Text("CX 3DFA                         (step 2)"),
            Text(":                               (step 2)"),
            Text("H 3DFA 0100                     (step 3)"),
            Text("3EFA  3CFA                      (step 3)"),
            Text("S 0100 L 3EFA \"^ Error\"         (step 4)"),
            Text("115E:3841                       (step 4)"),
            Text("-D 3840                         (step 5)"),
            Text("The result looks like this, though your DEBUG.COM may show other numbers:"),
            Blank,
            Dump(0),
            Dump(1),
            Dump(2),
            Dump(3),
            Dump(4),
            Dump(5),
            Dump(6),
            Dump(7),
        }},
        // Page 4: steps 6 and 7; trying the beep; steps 1 and 2 explained
        {PromptKind::MiddlePage, {
            Text("-E 3840                         (Step 6)"),
            Text("115E:3840  73.     5E.     20.07  (type a \"07\" and \"ENTER\" after 20)"),
            Text("-W                              (Step 7)"),
            Blank,
            Text("-Q           (quit the debugger, to see whether the change worked)"),
            Blank,
            Text("Now start the debugger again and type an x to get an error message.  This"),
            Text("time it comes with a beep, unless something went wrong on the way."),
            Blank,
            Text("Now let us go over the steps once more, in more detail."),
            Blank,
            Text("Step 1:  The program was put into memory by typing DEBUG followed by the"),
            Text("         name of the program.  Here it was DEBUG.COM, but it could just"),
            Text("         as well have been any other COM program."),
            Blank,
            Text("Step 2:  CX is a count register.  Right after a program is loaded, CX"),
            Text("         holds the length of the program in bytes: here 3DFA.  W writes"),
            Text("         that many bytes back, so at the colon press ENTER alone.  CX"),
            Text("         also counts the passes of repeated instructions, such as LOOP."),
        }},
        // Page 5: step 3 explained; the three forms of S
        {PromptKind::MiddlePage, {
            Text("Step 3:  H (hexarithmetic) adds 3DFA, the length of the program, and"),
            Text("         100, where it starts.  The program runs from 0100 to 3EF9, so"),
            Text("         the total, 3EFA, is the first address past its end."),
            Blank,
            Text("Before step 4, a word about the S (search) command, which looks through"),
            Text("memory for a value or a string of values.  The letter \"Z\", for example,"),
            Text("can be searched for in three ways:"),
            Blank,
            Text("1.  S 0100 L 0150 \"Z\" "),
            Blank,
            Text("2.  S 0100 L 0150  5A      [5A is the hexadecimal ASCII code of \"Z\","),
            Text("                           which is decimal 90 (\"Chr$(90)\").]"),
            Text("3.  S CS:0100 0150 5A"),
            Blank,
            Text("[0100 is the beginning address.  L stands for length: forms 1 and 2 look"),
            Text("at hex 150 bytes, 0100 to 024F.  In form 3, 0150 is the ending address.]"),
            Blank,
            Text("So the difference between the last two forms is the range: after L comes"),
            Text("a length, in form 3 an ending address.  Either form can look for a string"),
            Text("of values, and S 0100 L 3EFA looks at all of the program and a bit more."),
        }},
        // Page 6: step 4 explained; the D command; the parts of a dump line
        {PromptKind::MiddlePage, {
            Text("Step 4:  S 0100 L 3EFA \"^ Error\".  Type the message exactly as it is:"),
            Text("         with a small e, as in \"^ error\", the search finds nothing."),
            Blank,
            Text("Before step 5, a word about the D (dump) command, which shows a stretch"),
            Text("of memory as hexadecimal bytes and as characters.  Here are the first"),
            Text("four lines of the dump of DEBUG.COM once more:"),
            Blank,
            Dump(0),
            Dump(1),
            Dump(2),
            Dump(3),
            Blank,
            Text("1.  The first four-digit group, 115E, is the segment address.  If you"),
            Text("    start the debugger without a program and use D, it shows the"),
            Text("    segment 1149, and R shows DS, ES, SS and CS all set to 1149.  The"),
            Text("    segment depends on where DOS places the debugger in memory; there"),
            Text("    will be more about segments later."),
            Blank,
            Text("2.  The next four-digit group, the offset within the segment, is the"),
            Text("    address of the first byte of the line: 3840 for 73, 3841 for 5E,"),
            Blank,
        }},
        // Page 7: the parts of a dump line, ended; fillers; on to Chapter 7
        {PromptKind::LastPage, {
            Text("    and so on along the line.  From one line to the next the addresses"),
            Text("    go up in steps of hexadecimal 10: 3840, 3850, 3860, 3870 and so on."),
            Blank,
            Text("3.  After the address come sixteen numbers, the bytes, with a hyphen in"),
            Text("    the middle.  Counting starts at zero, so the first line holds the"),
            Text("    bytes from 3840 through 384F.  Sixteen is hexadecimal 10, which is"),
            Text("    why the addresses of the lines go up in tens."),
            Blank,
            Text("    The stretch dumped here, 3840 to 38BF, held particular information"),
            Text("    of the program: the texts of its messages.  Elsewhere a dump often"),
            Text("    shows fillers, one byte over and over, such as 2A (*) or 00.  Such"),
            Text("    lines can serve other purposes, such as leaving a message of your"),
            Text("    own or changing common codes, and another chapter shows you how to"),
            Text("    fill them with bytes of your own choosing."),
            Blank,
            Text("This chapter could not cover everything, so the work goes on in Chapter 7."),
            Text("Do not worry if you feel a little lost: going over new ideas more than once"),
            Text("helps.  Read the chapter again and try steps 1 to 5 once more.  Step 4 now"),
            Text("finds nothing, for the space is 07 now: type S 0100 L 3EFA \"^\" 07 instead."),


        }},
    }};
    return script;
}
