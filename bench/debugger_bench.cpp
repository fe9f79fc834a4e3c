// What a T costs the terminal in the practice PC's debugger: the bytes sent
// for one T and its register display, beside the least that draws the rows
// it writes (its echo, the three rows of the display and the next dash) and
// beside a repaint of the whole screen. It reports and asserts nothing.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/pty_program.h"

namespace {

bool AtDash(PtyProgram& pc) {
    return pc.WaitFor([&] { return pc.Row(pc.CursorRow()) == "-" && pc.CursorColumn() == 2; });
}

// Types a command and waits until its answer is complete: the row the
// command was typed on, then the answer, then the next dash.
// `mark` is a text the answer has and the screen had not before.
bool Command(PtyProgram& pc, const std::string& line, int answerRows, const std::string& mark = "") {
    pc.Pump(0);
    unsigned long long before = pc.bytesReceived();
    pc.Type(line + "\r");
    return pc.WaitFor([&] {
        int row = pc.CursorRow() - answerRows - 1;
        return pc.bytesReceived() > before + line.size() && row >= 1 && pc.Row(row) == "-" + line &&
               pc.Row(pc.CursorRow()) == "-" && pc.CursorColumn() == 2 &&
               (mark.empty() || pc.Screen().find(mark) != std::string::npos);
    });
}

}  // namespace

int main() {
    auto folder = std::filesystem::temp_directory_path() / ("debugger-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    PtyProgram::Options options;
    options.arguments = {"--drive", folder.string()};
    PtyProgram pc(BuiltProgram("pc"), options);
    if (!pc.WaitFor([&] { return pc.Screen().find("A>") != std::string::npos; })) return 1;
    pc.Type("DEBUG\r");
    if (!AtDash(pc)) return 1;
    // A screen full of register displays, so that every T below scrolls.
    for (int i = 0; i < 8; ++i)
        if (!Command(pc, "R", 3)) return 1;
    if (!Command(pc, "E 0100 90 90 90 90 90 90 90 90 90 90", 0)) return 1;

    const int steps = 8;
    unsigned long long total = 0, least = 0;
    for (int i = 0; i < steps; ++i) {
        pc.Pump(20);
        unsigned long long before = pc.bytesReceived();
        char ip[8];
        std::snprintf(ip, sizeof ip, "IP=%04X", 0x101 + i);
        if (!Command(pc, "T", 3, ip)) return 1;
        pc.Pump(30);
        total += pc.bytesReceived() - before;
        // The echoed T and its line break, the three rows with theirs, the dash.
        int row = pc.CursorRow();
        least += 1 + 2 + 1;
        for (int r = row - 3; r < row; ++r) least += pc.Row(r).size() + 2;
    }
    pc.Type("Q\r");
    pc.WaitFor([&] { return pc.Row(pc.CursorRow()) == "A>"; });
    pc.Type("EXIT\r");
    pc.WaitExit();
    std::filesystem::remove_all(folder);

    double perStep = static_cast<double>(total) / steps, leastPerStep = static_cast<double>(least) / steps;
    std::printf("Bytes sent to the terminal (pc, the debugger's T)\n");
    std::printf("%-34s %10.0f   least %8.0f   ratio %5.3f   goal: the rows written, not a screen\n",
                "one T and its register display", perStep, leastPerStep, perStep / leastPerStep);
    std::printf("%-34s %10d\n", "a whole 80x25 screen, for scale", 80 * 25);
    return 0;
}
