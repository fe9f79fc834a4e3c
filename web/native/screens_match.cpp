// Runs a native program of the course in a pseudo-terminal (read through
// libvterm) and checks that it shows the screens the browser showed for the
// same keys: the web tests hand it, on standard input, the steps of a walk
// through a program in the page, each the keys typed and then the 25 rows
// and the cursor that followed, and last the exit status:
//
//     keys 630d            the bytes typed, in hex ("keys -": none)
//     row TEXT             25 of these, trailing blanks trimmed
//     cursor COLUMN ROW    1-based
//     ...
//     status N
//
// For each step it types the keys and waits (polling, against a deadline)
// for the same rows and cursor. It prints one line per step, with the time
// from the keys to that screen, and on the first difference both screens,
// then ends with 1; 0 when every screen and the exit status agree.
//
// Usage: screens_match PROGRAM [ARGUMENT...] < steps
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "tests/support/pty_program.h"

namespace {

struct Step {
    std::string keys;
    std::vector<std::string> rows;
    int column = 0;
    int row = 0;
};

std::string FromHex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

bool ReadSteps(std::istream& in, std::vector<Step>& steps, int& status) {
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("keys ", 0) == 0) {
            steps.push_back(Step{});
            std::string hex = line.substr(5);
            if (hex != "-") steps.back().keys = FromHex(hex);
        } else if (line.rfind("row", 0) == 0 && !steps.empty()) {
            steps.back().rows.push_back(line.size() > 4 ? line.substr(4) : "");
        } else if (line.rfind("cursor ", 0) == 0 && !steps.empty()) {
            if (std::sscanf(line.c_str(), "cursor %d %d", &steps.back().column, &steps.back().row) != 2) return false;
        } else if (line.rfind("status ", 0) == 0) {
            status = std::stoi(line.substr(7));
        } else if (!line.empty()) {
            return false;
        }
    }
    for (const Step& step : steps)
        if (step.rows.size() != 25) return false;
    return !steps.empty();
}

void PrintScreen(const char* title, const std::vector<std::string>& rows, int column, int row) {
    std::printf("%s (cursor at column %d, row %d):\n", title, column, row);
    for (std::size_t r = 0; r < rows.size(); ++r) std::printf("%2zu|%s\n", r + 1, rows[r].c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: screens_match PROGRAM [ARGUMENT...] < steps\n");
        return 2;
    }
    std::vector<Step> steps;
    int status = -1;
    if (!ReadSteps(std::cin, steps, status)) {
        std::fprintf(stderr, "screens_match: the steps cannot be read\n");
        return 2;
    }
    PtyProgram::Options options;
    options.arguments.assign(argv + 2, argv + argc);
    PtyProgram program(argv[1], options);
    auto same = [&](const Step& step) {
        for (int r = 1; r <= 25; ++r)
            if (program.Row(r) != step.rows[static_cast<std::size_t>(r - 1)]) return false;
        return program.CursorColumn() == step.column && program.CursorRow() == step.row;
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        auto typed = std::chrono::steady_clock::now();
        if (!step.keys.empty() && !program.Type(step.keys)) {
            std::printf("step %zu: the program did not take the keys\n", i + 1);
            return 1;
        }
        if (!program.WaitFor([&] { return same(step); }, std::chrono::seconds(5))) {
            std::printf("step %zu: the screens differ\n", i + 1);
            PrintScreen("in the browser", step.rows, step.column, step.row);
            std::vector<std::string> native;
            for (int r = 1; r <= 25; ++r) native.push_back(program.Row(r));
            PrintScreen("in the terminal", native, program.CursorColumn(), program.CursorRow());
            return 1;
        }
        std::printf("step %zu: same after %.1f ms\n", i + 1,
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - typed).count());
    }
    int exited = program.WaitExit(std::chrono::seconds(5));
    std::printf("exit status: %d in the terminal, %d in the browser\n", exited, status);
    return exited == status ? 0 : 1;
}
