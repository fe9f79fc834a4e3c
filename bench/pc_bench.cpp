// What the practice PC costs the terminal and the machine, in a
// pseudo-terminal: the time from start to the painted A> prompt beside cat
// showing the same text, the bytes one key typed at the prompt sends, the
// bytes VONDI run from the prompt sends beside the least that draw its final
// screen, the peak memory beside cat (and what of it at the prompt is pc's
// own and what is mapped from files), the first start that makes the drive,
// and the time a program takes to print 1 MB through INT 21h 02, INT 21h 09
// and INT 10h 0Eh. It reports and asserts nothing.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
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

// Programs that print 1 MB: 16384 lines of 62 letters and CR LF, each
// through one service (nasm's bytes of bench/programs/print*.asm).
const std::vector<std::uint8_t> kPrint02 = {
    0xbd, 0x00, 0x40, 0xbe, 0x17, 0x01, 0xb9, 0x40, 0x00, 0x8a, 0x14, 0x46, 0xb4, 0x02, 0xcd, 0x21, 0xe2, 0xf7,
    0x4d, 0x75, 0xee, 0xcd, 0x20, 0x54, 0x68, 0x65, 0x20, 0x70, 0x72, 0x61, 0x63, 0x74, 0x69, 0x63, 0x65, 0x20,
    0x50, 0x43, 0x20, 0x70, 0x72, 0x69, 0x6e, 0x74, 0x73, 0x20, 0x6f, 0x6e, 0x65, 0x20, 0x6d, 0x65, 0x67, 0x61,
    0x62, 0x79, 0x74, 0x65, 0x3a, 0x20, 0x73, 0x69, 0x78, 0x74, 0x79, 0x2d, 0x74, 0x77, 0x6f, 0x20, 0x6c, 0x65,
    0x74, 0x74, 0x65, 0x72, 0x73, 0x20, 0x61, 0x20, 0x6c, 0x69, 0x6e, 0x65, 0x2e, 0x0d, 0x0a};
const std::vector<std::uint8_t> kPrint09 = {
    0xbd, 0x00, 0x40, 0xba, 0x0f, 0x01, 0xb4, 0x09, 0xcd, 0x21, 0x4d, 0x75, 0xf6, 0xcd, 0x20, 0x54,
    0x68, 0x65, 0x20, 0x70, 0x72, 0x61, 0x63, 0x74, 0x69, 0x63, 0x65, 0x20, 0x50, 0x43, 0x20, 0x70,
    0x72, 0x69, 0x6e, 0x74, 0x73, 0x20, 0x6f, 0x6e, 0x65, 0x20, 0x6d, 0x65, 0x67, 0x61, 0x62, 0x79,
    0x74, 0x65, 0x3a, 0x20, 0x73, 0x69, 0x78, 0x74, 0x79, 0x2d, 0x74, 0x77, 0x6f, 0x20, 0x6c, 0x65,
    0x74, 0x74, 0x65, 0x72, 0x73, 0x20, 0x61, 0x20, 0x6c, 0x69, 0x6e, 0x65, 0x2e, 0x0d, 0x0a, 0x24};
const std::vector<std::uint8_t> kPrint0E = {
    0xbd, 0x00, 0x40, 0xbe, 0x19, 0x01, 0xb9, 0x40, 0x00, 0x8a, 0x04, 0x46, 0xb4, 0x0e, 0x31, 0xdb, 0xcd, 0x10,
    0xe2, 0xf5, 0x4d, 0x75, 0xec, 0xcd, 0x20, 0x54, 0x68, 0x65, 0x20, 0x70, 0x72, 0x61, 0x63, 0x74, 0x69, 0x63,
    0x65, 0x20, 0x50, 0x43, 0x20, 0x70, 0x72, 0x69, 0x6e, 0x74, 0x73, 0x20, 0x6f, 0x6e, 0x65, 0x20, 0x6d, 0x65,
    0x67, 0x61, 0x62, 0x79, 0x74, 0x65, 0x3a, 0x20, 0x73, 0x69, 0x78, 0x74, 0x79, 0x2d, 0x74, 0x77, 0x6f, 0x20,
    0x6c, 0x65, 0x74, 0x74, 0x65, 0x72, 0x73, 0x20, 0x61, 0x20, 0x6c, 0x69, 0x6e, 0x65, 0x2e, 0x0d, 0x0a};

// What a running program holds resident, as the kernel reports it: the
// memory of its own (heap, stack, written data) and the pages mapped from
// files (its code and constant data, and the C library's), in KiB; the
// largest over the runs is reported beside the peak.
std::pair<long, long> ResidentAtPrompt(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    long anonKb = 0, fileKb = 0;
    std::string name;
    long kb = 0;
    while (status >> name) {
        if (name == "RssAnon:" && status >> kb) anonKb = kb;
        else if (name == "RssFile:" && status >> kb) fileKb = kb;
    }
    return {anonKb, fileKb};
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
    long pcAnonKb = 0, pcFileKb = 0;
    std::vector<std::string> catRows(promptRows.begin(), promptRows.end());
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        PtyProgram program(pc, options);
        if (!program.WaitFor([&] { return program.Row(3) == "A>" && program.CursorColumn() == 3; })) return 1;
        pcMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        auto [anonKb, fileKb] = ResidentAtPrompt(program.pid());
        pcAnonKb = std::max(pcAnonKb, anonKb);
        pcFileKb = std::max(pcFileKb, fileKb);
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

    // The first start, when the drive is made: to the painted prompt.
    std::vector<double> firstMs;
    for (int i = 0; i < runs; ++i) {
        std::string fresh = folder + "/fresh-" + std::to_string(i);
        PtyProgram::Options freshOptions;
        freshOptions.arguments = {"--drive", fresh};
        auto start = Clock::now();
        PtyProgram program(pc, freshOptions);
        if (!program.WaitFor([&] { return program.Row(3) == "A>" && program.CursorColumn() == 3; })) return 1;
        firstMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        program.Type("exit\r");
        program.WaitExit();
        std::error_code ec;
        fs::remove_all(fresh, ec);
    }
    std::printf("%-34s %8.2f ms   cat %8.2f ms   ratio %5.2f   goal <= 10 ms\n", "pc, first start (makes the drive)",
                Median(firstMs), Median(catMs), Median(firstMs) / Median(catMs));

    // 1 MB printed from the prompt, to the prompt again.
    std::printf("\nA program printing 1 MB, from ENTER to the prompt again, median of 5 runs\n");
    const struct {
        const char* name;
        const char* what;
        const std::vector<std::uint8_t>* code;
    } printers[] = {{"PRINT02", "INT 21h 02", &kPrint02}, {"PRINT09", "INT 21h 09", &kPrint09},
                    {"PRINT0E", "INT 10h 0Eh", &kPrint0E}};
    for (const auto& printer : printers) {
        {
            std::ofstream out(folder + "/drive-a/" + printer.name + ".COM", std::ios::binary);
            out.write(reinterpret_cast<const char*>(printer.code->data()),
                      static_cast<std::streamsize>(printer.code->size()));
        }
        std::vector<double> ms;
        for (int i = 0; i < 5; ++i) {
            PtyProgram program(pc, options);
            if (!program.WaitFor([&] { return program.Row(3) == "A>" && program.CursorColumn() == 3; })) return 1;
            program.Type(std::string(printer.name) + "\r");
            auto start = Clock::now();
            if (!program.WaitFor(
                    [&] {
                        return program.CursorRow() > 3 && program.CursorColumn() == 3 &&
                               program.Row(program.CursorRow()) == "A>";
                    },
                    std::chrono::seconds(120)))
                return 1;
            if (program.Row(program.CursorRow() - 2).rfind("The practice PC prints", 0) != 0) {
                std::printf("%s did not print: %s\n", printer.name, program.Screen().c_str());
                return 1;
            }
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            program.Type("exit\r");
            program.WaitExit();
        }
        std::printf("%-34s %8.1f ms\n", printer.what, Median(ms));
    }

    std::printf("\nPeak memory (resident)\n");
    std::printf("%-34s %8ld KiB  cat %8ld KiB  ratio %5.2f\n", "pc", pcKb, catKb,
                static_cast<double>(pcKb) / static_cast<double>(catKb));
    std::printf("%-34s %8ld KiB  mapped from files %8ld KiB\n", "pc at the prompt: its own", pcAnonKb, pcFileKb);
    std::error_code ec;
    fs::remove_all(folder, ec);
    return 0;
}
