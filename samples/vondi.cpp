// vondi, the sample the course presents as a compiled Pascal program:
//
//     program vondi;
//     var count: integer;
//     begin
//       ClearScreen;
//       for count := 1 to 1840 do write(chr(12))
//     end.
//
// Its screen module takes standard output for the screen, so it fills rows 1
// to 23 with female signs whatever standard output is. The learner finds the
// character as one byte of the program file and patches it (0C to 0B gives
// male signs): see fill below.
#include <cstdint>
#include <string_view>

#include "console/terminal.h"
#include "samples/drivers.h"

namespace {

// The character written, as one byte of the program file right after the
// text FILLCHAR= (no zero between them), so a search for that text finds it
// and a one-byte patch changes it. Volatile: every pass reads the byte from
// the program's data, so the compiler can neither fold it into an
// instruction nor keep a copy of its own.
struct FillCharacter {
    char marker[9];
    std::uint8_t code;
};
const volatile FillCharacter fill = {{'F', 'I', 'L', 'L', 'C', 'H', 'A', 'R', '='}, 0x0C};

// The run time's standard output: a text file that the screen module assigns
// to the screen. The compiled program checks the result after every write;
// a write to the screen cannot fail (when the terminal itself goes away the
// console ends the program), so here there is nothing to check.
struct TextFile {
    Console* screen = nullptr;
};
TextFile output;

// The screen module's start-up: standard output goes to the screen.
void AssignToScreen(TextFile& file, Console& screen) { file.screen = &screen; }

void ClearScreen() { output.screen->ClearScreen(); }

// write(file, ch): one character through the screen driver.
void WriteChar(TextFile& file, std::uint8_t code) {
    char c = static_cast<char>(code);
    file.screen->WriteText(std::string_view(&c, 1));
}

// The loop counter, global as the program's variables are.
std::int16_t count = 0;

void Program() {
    ClearScreen();
    count = 1;
    for (;;) {
        WriteChar(output, fill.code);
        if (count == 1840) break;  // tested after each write
        ++count;
    }
}

}  // namespace

int main() {
    RunOnTerminal(VondiDriver(), [](Console& console, Terminal&) {
        AssignToScreen(output, console);
        Program();
        console.ShowOnceItFits();
        return 0;
    });
}
