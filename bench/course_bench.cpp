// Runs a chapter in a pseudo-terminal and reports what it costs: the bytes
// sent for a page draw, one typed key, one BACKSPACE and a scroll, each beside
// the least that could draw it; the time from start to the first painted page
// and the peak memory, each beside cat showing the same page text the same
// way. It reports and asserts nothing.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "chapters/scripts.h"
#include "tests/support/page_waits.h"
#include "tests/support/pty_program.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/screen_text.h"

namespace {

using Clock = std::chrono::steady_clock;

bool Shows(PtyProgram& program, const std::vector<std::string>& rows) { return WaitForRows(program, rows); }

// Bytes the program sends in answer to some typed keys, once the screen
// shows what they lead to and the program has gone quiet.
unsigned long long Cost(PtyProgram& program, const std::string& keys, const std::function<bool()>& done) {
    program.Pump(20);
    unsigned long long before = program.bytesReceived();
    program.Type(keys);
    program.WaitFor(done);
    program.Pump(30);
    return program.bytesReceived() - before;
}

// The least that draws a page: clear and home, then each row's visible text
// and a line break, down to its last row that holds anything.
std::size_t LeastForPage(const std::vector<std::string>& rows) {
    std::size_t last = 0;
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (!rows[r].empty()) last = r + 1;
    std::size_t bytes = 7;  // ESC [ H ESC [ 2 J
    for (std::size_t r = 0; r < last; ++r) bytes += rows[r].size() + 2;
    return bytes;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Report(const char* what, double measured, double least, const char* goal) {
    std::printf("%-34s %10.0f   least %8.0f   ratio %5.3f   goal %s\n", what, measured, least,
                least > 0 ? measured / least : 0.0, goal);
}

}  // namespace

int main() {
    const std::string chapter = BuiltProgram("chapter03");
    const Page& page1 = chapter03Script().pages[0];
    const Page& page2 = chapter03Script().pages[1];
    std::vector<std::string> rows1 = ExpectedPage(page1, "");
    std::vector<std::string> rows2 = ExpectedPage(page2, "");

    std::printf("Bytes sent to the terminal (chapter03)\n");
    {
        PtyProgram program(chapter);
        if (!Shows(program, rows1)) return 1;
        program.Pump(30);
        unsigned long long first = program.bytesReceived();
        unsigned long long key = Cost(program, "x", [&] { return program.Row(25) == "x"; });
        unsigned long long back = Cost(program, "\x7f", [&] { return program.Row(25).empty() && program.CursorColumn() == 1; });
        unsigned long long draw = Cost(program, "c\r", [&] { return Shows(program, rows2); });
        unsigned long long scroll =
            Cost(program, "\r", [&] { return program.Row(23) == rows2[23] && program.CursorRow() == 25; });
        // The first draw also sets the terminal's modes (autowrap off, the
        // scroll region) before it clears.
        Report("first page draw (at start)", static_cast<double>(first), static_cast<double>(LeastForPage(rows1)),
               "ratio <= 1.03");
        // The typed c of the page change costs one byte of its own.
        Report("page draw (C to page 2)", static_cast<double>(draw - 1), static_cast<double>(LeastForPage(rows2)),
               "ratio <= 1.03");
        Report("one typed key at the line's end", static_cast<double>(key), 1, "1 byte");
        Report("one BACKSPACE", static_cast<double>(back), 3, "<= 3 bytes");
        Report("a whole-screen scroll (ENTER)", static_cast<double>(scroll), 1, "<= 4 bytes");
        program.Type("q\r");
        program.WaitExit();
    }

    // The same page text shown by cat in the same kind of terminal, started
    // and timed the same way: from fork to the page on the emulator's screen.
    ScratchDir scratch("course_bench");
    if (!scratch.ok()) return 1;
    std::string pageFile = scratch.File("page.txt");
    {
        std::ofstream out(pageFile);
        for (std::size_t r = 0; r < 24; ++r) out << rows1[r] << (r + 1 < 24 ? "\n" : "");
    }
    const int runs = 21;
    std::vector<double> courseMs, catMs;
    long courseKb = 0, catKb = 0;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        PtyProgram course(chapter);
        if (!Shows(course, rows1)) return 1;
        courseMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        course.Type("q\r");
        course.WaitExit();
        courseKb = std::max(courseKb, course.maxRssKb());

        start = Clock::now();
        PtyProgram::Options options;
        options.arguments = {pageFile};
        PtyProgram cat("/bin/cat", options);
        if (!Shows(cat, rows1)) return 1;
        catMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        cat.WaitExit();
        catKb = std::max(catKb, cat.maxRssKb());
    }
    std::printf("\nStart to the first painted page, median of %d runs\n", runs);
    std::printf("%-34s %8.2f ms   cat %8.2f ms   ratio %5.2f   goal <= 1.3\n", "chapter03 page 1", Median(courseMs),
                Median(catMs), Median(courseMs) / Median(catMs));
    std::printf("\nPeak memory (resident)\n");
    std::printf("%-34s %8ld KiB  cat %8ld KiB  ratio %5.2f   goal <= 2\n", "chapter03", courseKb, catKb,
                static_cast<double>(courseKb) / static_cast<double>(catKb));
    return 0;
}
