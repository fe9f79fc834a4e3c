// Writes pc/start_order.ld: the code pc runs from its start to the A>
// prompt and through EXIT, gathered in one output section at the head of
// its code. The kernel maps a program's code in windows of pages around
// each page its start touches, so the start's few hundred functions, spread
// over the whole program, made most of it resident; together they fill a
// few windows.
//
// It runs pc under valgrind's callgrind in a pseudo-terminal, once making a
// fresh drive and once on that drive, types EXIT at the prompt, and lists
// every function callgrind saw run in pc's own code. Run it after changes
// to what pc does as it starts:
//   cmake --build build --target start_order
//   build/bench/start_order > pc/start_order.ld
// A function renamed since is only left where the linker puts it.
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/pty_program.h"

namespace {

namespace fs = std::filesystem;

// The names of the functions run in the object named `object`, from a
// callgrind output file (its names compressed as "(id) name" the first
// time and "(id)" after).
bool FunctionsRun(const fs::path& file, const std::string& object, std::set<std::string>& names) {
    std::ifstream in(file);
    if (!in) return false;
    std::vector<std::string> objects, functions;
    auto remember = [](std::vector<std::string>& table, const std::string& rest) -> std::string {
        // rest: "(id)" or "(id) name"
        std::size_t close = rest.find(')');
        if (rest.empty() || rest[0] != '(' || close == std::string::npos) return rest;
        std::size_t id = std::stoul(rest.substr(1, close - 1));
        if (table.size() <= id) table.resize(id + 1);
        if (close + 1 < rest.size()) table[id] = rest.substr(close + 2);
        return table[id];
    };
    std::string line, currentObject;
    while (std::getline(in, line)) {
        if (line.rfind("ob=", 0) == 0) {
            currentObject = remember(objects, line.substr(3));
        } else if (line.rfind("cob=", 0) == 0) {
            remember(objects, line.substr(4));
        } else if (line.rfind("cfn=", 0) == 0) {
            remember(functions, line.substr(4));
        } else if (line.rfind("fn=", 0) == 0) {
            std::string name = remember(functions, line.substr(3));
            if (currentObject != object) continue;
            // A function callgrind saw recursing: name'2.
            if (std::size_t mark = name.find('\''); mark != std::string::npos) name.resize(mark);
            // Code without a symbol shows as its address.
            if (name.empty() || name.rfind("0x", 0) == 0 || name.find_first_of(" ()") != std::string::npos) continue;
            names.insert(name);
        }
    }
    return true;
}

// The sections a function's code may sit in when each function has one of
// its own: its own name, as the start or the exit code of the program, as a
// hot one, or its cold part split off (name.cold). A constructor or
// destructor callgrind names by its complete-object symbol sits in the
// section of the base-object one it aliases.
std::vector<std::string> SectionsOf(const std::string& name) {
    std::vector<std::string> bases = {name};
    for (const char* kind : {"C1E", "D1E"}) {
        if (std::size_t at = name.find(kind); at != std::string::npos) {
            std::string other = name;
            other[at + 1] = '2';
            bases.push_back(other);
        }
    }
    std::vector<std::string> sections;
    for (const std::string& base : bases) {
        const std::string cold = ".cold";
        if (base.size() > cold.size() && base.compare(base.size() - cold.size(), cold.size(), cold) == 0) {
            sections.push_back(".text.unlikely." + base.substr(0, base.size() - cold.size()));
            continue;
        }
        for (const char* prefix : {".text.", ".text.startup.", ".text.exit.", ".text.hot."})
            sections.push_back(prefix + base);
    }
    return sections;
}

bool RunToPromptAndExit(const std::string& valgrind, const std::string& pc, const fs::path& drive,
                        const fs::path& out) {
    PtyProgram::Options options;
    options.arguments = {"--tool=callgrind", "--callgrind-out-file=" + out.string(), "--demangle=no", pc,
                         "--drive", drive.string()};
    PtyProgram program(valgrind, options);
    if (!program.WaitFor([&] { return program.Row(3) == "A>" && program.CursorColumn() == 3; },
                         std::chrono::seconds(120)))
        return false;
    program.Type("exit\r");
    int status = program.WaitExit(std::chrono::seconds(120));
    if (status != 0)
        std::fprintf(stderr, "start_order: valgrind ended with %d: %s\n", status, program.stderrText().c_str());
    return status == 0;
}

}  // namespace

int main() {
    // pc as the linker orders it by itself, whose functions valgrind names.
    const std::string pc = fs::canonical(BuiltProgram("pc_unordered")).string();
    const std::string valgrind = COURSE_VALGRIND;
    std::string folder = (fs::temp_directory_path() / "start_order_XXXXXX").string();
    if (!mkdtemp(folder.data())) return 1;
    std::set<std::string> names;
    bool ok = true;
    for (int run = 0; run < 2 && ok; ++run) {
        fs::path out = fs::path(folder) / ("callgrind." + std::to_string(run));
        ok = RunToPromptAndExit(valgrind, pc, fs::path(folder) / "drive-a", out);
        if (ok && !FunctionsRun(out, pc, names)) {
            std::fprintf(stderr, "start_order: no callgrind output in %s\n", out.c_str());
            ok = false;
        }
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (!ok || names.empty()) {
        std::fprintf(stderr, "start_order: pc did not run to its prompt and end under valgrind\n");
        return 1;
    }
    std::printf(
        "/* The code pc runs from its start to the A> prompt and through EXIT,\n"
        "   together at the head of its code, so that the start makes few of its\n"
        "   pages resident. Made by build/bench/start_order; a name that matches\n"
        "   no section is passed over. */\n"
        "SECTIONS\n{\n  .text.start :\n  {\n");
    for (const std::string& name : names) {
        std::printf("    *(");
        const std::vector<std::string> sections = SectionsOf(name);
        for (std::size_t i = 0; i < sections.size(); ++i) std::printf("%s%s", i ? " " : "", sections[i].c_str());
        std::printf(")\n");
    }
    std::printf("  }\n}\nINSERT BEFORE .text;\n");
    return 0;
}
