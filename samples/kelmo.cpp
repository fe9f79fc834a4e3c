// kelmo, the sample the course presents as a compiled BASIC program:
//
//     CLS
//     FOR X = 1 TO 1840
//         PRINT CHR$(4);
//     NEXT X
//
// It fills rows 1 to 23 with diamonds and ends with the cursor on the last
// one. Below, the few run-time routines the program calls, over the console
// with this run time's screen driver, and the program as it was compiled: a
// single-precision counter tested against the limit before every pass.
#include <string>

#include "console/terminal.h"
#include "samples/drivers.h"

namespace {

// The run time's screen.
Console* screen = nullptr;

// CLS: the whole text screen cleared, the cursor at column 1, row 1.
void Cls() { screen->ClearScreen(); }

// CHR$: the one-character string of a code.
std::string Chr(int code) { return std::string(1, static_cast<char>(code)); }

// PRINT of a string with a trailing semicolon: the text at the cursor and no
// line break after it.
void PrintWithoutBreak(const std::string& text) { screen->WriteText(text); }

void Program() {
    Cls();
    float x = 1.0f;
    for (;;) {
        if (x > 1840.0f) break;  // tested before every pass, the first included
        PrintWithoutBreak(Chr(4));
        x += 1.0f;
    }
    // Nothing after the loop: no message, no wait for a key.
}

}  // namespace

int main() {
    RunOnTerminal(KelmoDriver(), [](Console& console, Terminal&) {
        screen = &console;
        Program();
        console.ShowOnceItFits();
        return 0;
    });
}
