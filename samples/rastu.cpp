// rastu, the sample the course presents as a compiled C program:
//
//     main()
//     {
//         char *msg;
//         int indx;
//
//         clear_screen();
//         msg = "*";
//         for (indx = 1; indx <= 1840; indx++)
//             printf(msg);
//     }
//
// The character lives only in the data, as the text "*" that msg points at.
// Below, the pieces of the C run time the program uses, then the program.
// Standard output has no buffer: each printf is one write of what it
// formats, here one byte. Where standard output is the terminal itself it is
// the console device, and the bytes go onto the screen by the console's
// rules; anywhere else (a file, a pipe) they go to file descriptor 1.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "console/terminal.h"
#include "samples/drivers.h"

namespace crt {

Console* console = nullptr;
bool outputIsConsole = false;

// Sets up standard output at start-up. A reader that has gone away must not
// end the program: its writes just fail.
void Start(Console& theConsole, Terminal& terminal) {
    console = &theConsole;
    outputIsConsole = terminal.Is(STDOUT_FILENO);
    signal(SIGPIPE, SIG_IGN);
}

// Clears the screen on the console itself, not through standard output.
void clear_screen() { console->ClearScreen(); }

// One unbuffered write to standard output. A failed write is ignored, as on
// a terminal stream; an interrupted one is made again.
void WriteOut(const std::string& text) {
    if (outputIsConsole) {
        console->WriteText(text);
        return;
    }
    ssize_t n;
    do {
        n = write(STDOUT_FILENO, text.data(), text.size());
    } while (n < 0 && errno == EINTR);
}

// Formatted print on standard output, for the one format this program
// passes: a text without a conversion, which goes out as it stands, in one
// write. Returns the characters written.
int printf(const char* format) {
    std::string text(format);
    WriteOut(text);
    return static_cast<int>(text.size());
}

}  // namespace crt

namespace rastu {

using crt::clear_screen;
using crt::printf;

int main() {
    const char* msg;
    std::int16_t indx;

    clear_screen();
    msg = "*";
    for (indx = 1; indx <= 1840; indx++) printf(msg);
    return 0;
}

}  // namespace rastu

// The run time's start-up: the console, standard output, then the program's
// main, whose value is the exit status.
int main() {
    RunOnTerminal(RastuDriver(), [](Console& console, Terminal& terminal) {
        crt::Start(console, terminal);
        int status = rastu::main();
        console.ShowOnceItFits();
        return status;
    });
}
