// What F9 in pc costs the terminal: the bytes that show the course's page
// over the PC and the bytes that give the PC's screen back, over a cleared
// screen and over one full of glyphs (VONDI's), beside the least that draws
// each (clear, then the rows' text), and what the chapter program itself
// sends for the same page over the page before it; and what a scroll costs
// on a terminal of 24 rows, where pc shows a view of its 25.
// It reports and asserts nothing.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "chapters/scripts.h"
#include "tests/support/page_waits.h"
#include "tests/support/pty_program.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kF9 = "\x1b[20~";

void Report(const char* what, double measured, double least, const char* goal) {
    std::printf("%-40s %8.0f   against %8.0f   ratio %5.3f   goal %s\n", what, measured, least,
                least > 0 ? measured / least : 0.0, goal);
}

std::vector<std::string> Rows(PtyProgram& program) {
    std::vector<std::string> rows;
    for (int r = 1; r <= 25; ++r) rows.push_back(program.Row(r));
    return rows;
}

// The least that draws these rows: clear and home, then each row's text and
// a line break, down to the last row that holds anything.
std::size_t LeastForRows(const std::vector<std::string>& rows) {
    std::size_t last = 0;
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (!rows[r].empty()) last = r + 1;
    std::size_t bytes = 7;
    for (std::size_t r = 0; r < last; ++r) bytes += rows[r].size() + 2;
    return bytes;
}

// The bytes a step sends, once the screen it waits for has come and nothing
// more follows.
template <typename Step, typename Done>
unsigned long long BytesOf(PtyProgram& program, Step step, Done done) {
    program.Pump(30);
    unsigned long long before = program.bytesReceived();
    step();
    program.WaitFor(done);
    program.Pump(30);
    return program.bytesReceived() - before;
}

}  // namespace

int main() {
    std::string folder = (fs::temp_directory_path() / "course_overlay_bench_XXXXXX").string();
    if (!mkdtemp(folder.data())) return 1;
    const Page& page2 = chapter03Script().pages[1];

    // The chapter program's own page 2, drawn over its page 1.
    unsigned long long chapterPage = 0;
    {
        PtyProgram chapter(BuiltProgram("chapter03"));
        if (!AtPage(chapter, chapter03Script(), 1)) return 1;
        chapterPage = BytesOf(chapter, [&] { chapter.Type("c\r"); }, [&] { return AtPage(chapter, page2); });
    }

    PtyProgram::Options options;
    options.arguments = {"--drive", folder + "/drive-a", "--chapter", "3"};
    options.environment = {"XDG_STATE_HOME=" + folder + "/state"};
    PtyProgram pc(BuiltProgram("pc"), options);
    if (!AtPage(pc, chapter03Script(), 1)) return 1;
    pc.Type("c\r");
    if (!AtPage(pc, page2)) return 1;
    pc.Type("q\r");
    auto atPrompt = [&] { return pc.Row(pc.CursorRow()) == "A>" && pc.CursorColumn() == 3; };
    if (!pc.WaitFor(atPrompt)) return 1;

    std::printf("Bytes sent to the terminal (F9 in pc, chapter 3 page 2)\n");
    Report("the chapter program's page over page 1", static_cast<double>(chapterPage),
           static_cast<double>(LeastForRows(ExpectedPage(page2, "T"))), "(reported)");
    for (const char* screen : {"cls", "vondi"}) {
        bool cls = std::string(screen) == "cls";
        pc.Type(std::string(screen) + "\r");
        pc.WaitFor([&] { return atPrompt() && (cls ? pc.CursorRow() == 1 : !pc.Row(23).empty()); });
        pc.Pump(30);
        std::vector<std::string> rows = Rows(pc);
        unsigned long long show = BytesOf(pc, [&] { pc.Type(kF9); }, [&] { return AtPage(pc, page2); });
        unsigned long long hide = BytesOf(pc, [&] { pc.Type(kF9); }, [&] { return Rows(pc) == rows; });
        std::string label = std::string("show, over the PC after ") + screen;
        Report(label.c_str(), static_cast<double>(show), static_cast<double>(LeastForRows(ExpectedPage(page2, "T"))),
               "<= its least");
        label = std::string("hide, the PC after ") + screen + " back";
        Report(label.c_str(), static_cast<double>(hide), static_cast<double>(LeastForRows(rows)), "<= its least");
    }
    pc.Type("exit\r");
    pc.WaitExit();

    // On a terminal of 24 rows the view of the 25 is drawn by differences:
    // what a whole-screen scroll costs there, at the prompt on the bottom row.
    {
        PtyProgram::Options short24 = options;
        short24.arguments = {"--drive", folder + "/drive-a"};
        short24.rows = 24;
        PtyProgram view(BuiltProgram("pc"), short24);
        auto bottom = [&] { return view.CursorRow() == 24 && view.Row(24) == "A>"; };
        for (int i = 0; i < 12 && !bottom(); ++i) {
            view.Type("ver\r");
            view.WaitFor([&] { return view.Row(view.CursorRow()) == "A>"; });
        }
        if (!view.WaitFor(bottom)) return 1;
        unsigned long long scroll = BytesOf(view, [&] { view.Type("\r"); }, [&] { return bottom() && view.Row(23) == "A>"; });
        Report("ENTER at the bottom on 24 rows (a scroll)", static_cast<double>(scroll), 4, "(reported)");
        view.Type("exit\r");
        view.WaitExit();
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    return 0;
}
