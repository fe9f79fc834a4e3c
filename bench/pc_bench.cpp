// What the practice PC costs the terminal and the machine, in a
// pseudo-terminal: the time from start to the painted A> prompt beside cat
// showing the same text, the bytes one key typed at the prompt sends, the
// bytes VONDI run from the prompt sends beside the least that draw its final
// screen, and the peak memory beside cat. It reports and asserts nothing.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/page_waits.h"
#include "tests/support/pty_program.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Report(const char* what, double measured, double least, const char* goal) {
    std::printf("%-34s %10.0f   least %8.0f   ratio %5.3f   goal %s\n", what, measured, least,
                least > 0 ? measured / least : 0.0, goal);
}

// The least that draws these rows: clear and home, then each row's visible
// text (UTF-8 bytes) and a line break, down to the last row that holds
// anything.
std::size_t LeastForRows(const std::vector<std::string>& rows) {
    std::size_t last = 0;
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (!rows[r].empty()) last = r + 1;
    std::size_t bytes = 7;
    for (std::size_t r = 0; r < last; ++r) bytes += rows[r].size() + 2;
    return bytes;
}

std::vector<std::string> Rows(PtyProgram& program) {
    std::vector<std::string> rows;
    for (int r = 1; r <= 25; ++r) rows.push_back(program.Row(r));
    return rows;
}

}  // namespace

int main() {
    const std::string pc = BuiltProgram("pc");
    std::string folder = (fs::temp_directory_path() / "pc_bench_XXXXXX").string();
    if (!mkdtemp(folder.data())) return 1;
    PtyProgram::Options options;
    options.arguments = {"--drive", folder + "/drive-a"};

    std::vector<std::string> promptRows;
    std::printf("Bytes sent to the terminal (pc)\n");
    {
        PtyProgram program(pc, options);  // makes the drive
        if (!program.WaitFor([&] { return program.Row(3) == "A>" && program.CursorColumn() == 3; })) return 1;
        program.Pump(30);
        promptRows = Rows(program);
        Report("start to the A> prompt", static_cast<double>(program.bytesReceived()),
               static_cast<double>(LeastForRows(promptRows)), "(reported)");
        unsigned long long before = program.bytesReceived();
        program.Type("v");
        program.WaitFor([&] { return program.Row(3) == "A>v"; });
        program.Pump(30);
        Report("one key typed at the prompt", static_cast<double>(program.bytesReceived() - before), 1, "1 byte");
        program.Type("ondi");
        program.WaitFor([&] { return program.Row(3) == "A>vondi"; });
        program.Pump(30);
        before = program.bytesReceived();
        program.Type("\r");
        std::string fill;
        for (int i = 0; i < 80; ++i) fill += "\u2640";
        program.WaitFor([&] { return program.Row(23) == fill && program.Row(25) == "A>"; });
        program.Pump(50);
        Report("VONDI run from the prompt", static_cast<double>(program.bytesReceived() - before),
               static_cast<double>(LeastForRows(Rows(program))), "ratio <= 1.05");
        program.Type("exit\r");
        program.WaitExit();
    }

    std::string pageFile = folder + "/prompt.txt";
    {
        std::ofstream out(pageFile);
        for (std::size_t r = 0; r < 3; ++r) out << promptRows[r] << (r + 1 < 3 ? "\n" : "");
    }
    const int runs = 21;
    std::vector<double> pcMs, catMs;
    long pcKb = 0, catKb = 0;
    std::vector<std::string> catRows(promptRows.begin(), promptRows.end());
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        PtyProgram program(pc, options);
        if (!program.WaitFor([&] { return program.Row(3) == "A>" && program.CursorColumn() == 3; })) return 1;
        pcMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        program.Type("exit\r");
        program.WaitExit();
        pcKb = std::max(pcKb, program.maxRssKb());

        start = Clock::now();
        PtyProgram::Options catOptions;
        catOptions.arguments = {pageFile};
        PtyProgram cat("/bin/cat", catOptions);
        if (!cat.WaitFor([&] { return cat.Row(3) == "A>"; })) return 1;
        catMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        cat.WaitExit();
        catKb = std::max(catKb, cat.maxRssKb());
    }
    std::printf("\nStart to the painted A> prompt, median of %d runs\n", runs);
    std::printf("%-34s %8.2f ms   cat %8.2f ms   ratio %5.2f   goal <= 1.3\n", "pc", Median(pcMs), Median(catMs),
                Median(pcMs) / Median(catMs));
    std::printf("\nPeak memory (resident)\n");
    std::printf("%-34s %8ld KiB  cat %8ld KiB  ratio %5.2f\n", "pc", pcKb, catKb,
                static_cast<double>(pcKb) / static_cast<double>(catKb));
    std::error_code ec;
    fs::remove_all(folder, ec);
    return 0;
}
