// Chapter 7: the patch looked back on, changing MIRKA.COM, hexadecimal tables.
// The learner hears the beep written in chapter 6, changes a byte of MIRKA.COM
// and runs it.
#include <array>
#include <cstddef>
#include <string_view>

#include "chapters/scripts.h"

using namespace script;

namespace {

// A table row: seventeen fields of four characters, each value right-aligned
// in upper-case hex without leading zeros; the first field names the row.
constexpr std::size_t kFieldWidth = 4;
constexpr std::size_t kFields = 17;
using TableRow = std::array<char, kFieldWidth * kFields>;
using Table = std::array<TableRow, 17>;  // the header row, then rows 0 to F

constexpr char HexDigit(unsigned value) { return "0123456789ABCDEF"[value & 0xFu]; }

constexpr void PutField(TableRow& row, std::size_t field, unsigned value) {
    std::size_t at = (field + 1) * kFieldWidth;
    for (std::size_t i = field * kFieldWidth; i < at; ++i) row[i] = ' ';
    do {
        row[--at] = HexDigit(value);
        value >>= 4;
    } while (value != 0);
}

// The header row, "X" and the column digits, then one row per digit r with
// op(r, c) for every column digit c.
template <typename Op>
constexpr Table MakeTable(Op op) {
    Table table{};
    PutField(table[0], 0, 0);
    table[0][kFieldWidth - 1] = 'X';
    for (unsigned c = 0; c < 16; ++c) PutField(table[0], c + 1, c);
    for (unsigned r = 0; r < 16; ++r) {
        TableRow& row = table[r + 1];
        PutField(row, 0, r);
        for (unsigned c = 0; c < 16; ++c) PutField(row, c + 1, op(r, c));
    }
    return table;
}

constexpr Table kProducts = MakeTable([](unsigned r, unsigned c) { return r * c; });
constexpr Table kSums = MakeTable([](unsigned r, unsigned c) { return r + c; });

consteval TextLine Row(const Table& table, std::size_t row) {
    return Text(std::string_view(table[row].data(), table[row].size()));
}

}  // namespace

const ChapterScript& chapter07Script() {
    static const ChapterScript script{{
        // Page 1: the text column of a dump; step 6 with E, as chapter 6 did it
        {PromptKind::FirstPage, {
            Text("4.  The far right of a dump line is a partial translation of the bytes"),
            Text("    into ASCII characters.  Only the characters from the space (decimal"),
            Text("    32, hex 20) to the tilde \"~\" (decimal 126, hex 7E) are shown as"),
            Text("    themselves; every other byte shows as a period (.)."),
            Blank,
            Text("You did step 6 in chapter 6, with:"),
            Text("-E 3840"),
            Blank,
            Text("At your own dump's address, two presses of the space bar gave:"),
            Blank,
            Text("115E:3840  73.     5E.     20."),
            Blank,
            Text("Right after the 20, the space after the ^, you typed 07 (20.07) and ENTER."),
            Blank,
            Text("That put a beep, character 7, in memory where the space used to be."),
            Blank,
            Text("With the E command the space bar moves you forward one item, showing the"),
            Text("next byte and leaving the one before it as it was.  To go the other way,"),
            Text("back to the previous item, press the minus (-) key."),
        }},
        // Page 2: step 7 with W; the beep check; the MIRKA.COM dialogue
        {PromptKind::MiddlePage, {
            Text("Step 7 followed:"),
            Text("-W     (and press ENTER)."),

            Blank,
            Text("W (write) writes CX bytes, the whole program, from memory back to the"),
            Text("disk, so your copy of DEBUG.COM on the disk now has the beep in it."),
            Blank,
            Text("To hear the beep again, type:"),
            Text("-Q"),
            Text("A>DEBUG"),
            Text("-X  (the error message now comes with a beep)"),
            Blank,
            Text("Now for something similar with MIRKA.COM, which fills rows 1 to 23 of the"),
            Text("screen with the character of ASCII code hex B.  Type Q, and then:"),
            Text("A>DEBUG MIRKA.COM"),
            Text("R CX"),
            Text("CX 0037"),
            Text(":"),
            Text("-S 0100 L 37 0B"),
            Text("115E:0127"),
            Text("E 0127"),
        }},
        // Page 3: G; the MIRKA.COM dialogue explained, items 1 to 5
        {PromptKind::MiddlePage, {
            Text("115E:0127  0B.0C"),
            Text("G"),
            Blank,
            Text("Rows 1 to 23 fill with the ASCII symbol 0C, which replaced 0B, and below"),
            Text("it stands the message \"Program terminated normally\"."),
            Blank,
            Text("None of this changes the disk: MIRKA.COM there still holds the old"),
            Text("program.  Now let us go through the dialogue line by line."),
            Blank,
            Text("1.  MIRKA.COM is loaded with the command DEBUG MIRKA.COM."),
            Blank,
            Text("2.  Its length is read by typing \"R CX\"."),
            Text("    (Typing \"RCX\", \"r cx\" or \"rcx\" gives the same result.)"),
            Blank,
            Text("3.  CX 0037 means that the program is hex 37 bytes long, 55 in decimal."),
            Blank,
            Text("4.  The debugger shows \":\", and you pass it with ENTER, leaving CX as is."),
            Blank,
            Text("5.  Typing \"S 0100 L 37 0B\" finds the 0B in the 37 bytes from 0100 on."),
            Text("    (You may type \"B\" or \"b\" instead of \"0B\".)"),
        }},
        // Page 4: items 6 to 10; the reference items announced
        {PromptKind::MiddlePage, {
            Text("6.  The debugger gives the location \"115E:0127\"."),
            Blank,
            Text("7.  Typing \"E 0127\" and ENTER takes you to that location."),
            Blank,
            Text("8.  \"0C\" is typed right after the \"0B\" (115E:0127  0B.0C), and then"),
            Text("    ENTER is pressed to make the change in memory."),
            Blank,
            Text("9.  Typing \"-G\" (go) runs the program in memory, without writing it to"),
            Text("    the disk.  This lets you fine-tune a program and try it out as often"),
            Text("    as you like before you write it to the disk with W."),

            Blank,
            Text("10. The message \"Program terminated normally\" tells you that everything"),
            Text("    turned out well."),
            Blank,
            Text("The last two chapters covered a lot of ground, so a few handy reference"),
            Text("items follow, and after them a short quiz."),
            Blank,
            Text("The first item, on the next page, is a hexadecimal multiplication table."),
            Text("To find a product, go along the row of one number and down the column"),
            Text("of the other: the product stands where the row and the column meet."),
        }},
        // Page 5: the hexadecimal multiplication table
        {PromptKind::MiddlePage, {
            Text("                          HEX MULTIPLICATION TABLE"),
            Blank,
            Row(kProducts, 0),
            Row(kProducts, 1),
            Row(kProducts, 2),
            Row(kProducts, 3),
            Row(kProducts, 4),
            Row(kProducts, 5),
            Row(kProducts, 6),
            Row(kProducts, 7),
            Row(kProducts, 8),
            Row(kProducts, 9),
            Row(kProducts, 10),
            Row(kProducts, 11),
            Row(kProducts, 12),
            Row(kProducts, 13),
            Row(kProducts, 14),
            Row(kProducts, 15),
            Row(kProducts, 16),
        }},
        // Page 6: the hexadecimal addition table
        {PromptKind::MiddlePage, {
            Text("                            HEX ADDITION TABLE"),
            Blank,
            Row(kSums, 0),
            Row(kSums, 1),
            Row(kSums, 2),
            Row(kSums, 3),
            Row(kSums, 4),
            Row(kSums, 5),
            Row(kSums, 6),
            Row(kSums, 7),
            Row(kSums, 8),
            Row(kSums, 9),
            Row(kSums, 10),
            Row(kSums, 11),
            Row(kSums, 12),
            Row(kSums, 13),
            Row(kSums, 14),
            Row(kSums, 15),
            Row(kSums, 16),
        }},
        // Page 7: the quiz
        {PromptKind::LastPage, {
            Text("QUIZ.  Please answer each question T(rue) or F(alse):"),
            Blank,
            Quiz("1.  Hex 0B and B are the same thing?   ",
                 "The correct answer is TRUE."),
            Blank,
            Quiz("2.  R CX is used to check the length of a file?  ",
                 "The correct answer is TRUE."),
            Blank,
            Quiz("3.  With the E command the space bar moves back to the previous item?  ",
                 "The correct answer is FALSE.  Space Bar ahead, minus sign back."),
            Blank,
            Quiz("4.  In hex, F + F = 1E, which is decimal 25?  ",
                 "Correct answer is FALSE.  1E is correct but is decimal 30."),
            Blank,
            Quiz("5.  In hex, F times F = E1, which is decimal 225?  ",
                 "The correct answer is TRUE."),
            Blank,
            Quiz("6.  Multiplying by zero gives the same result in hex and in decimal?   ",
                 "The correct answer is TRUE."),
        }},
    }};
    return script;
}
