// The three screen-filler samples run in a pseudo-terminal: each fills rows 1
// to 23 with its character and ends with status 0, its cursor where its run
// time leaves it and the terminal's modes as they were; rastu's standard
// output goes where it is sent; and vondi's fill byte, patched in a copy of
// the program file, changes the character shown.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/page_waits.h"
#include "tests/support/pty_program.h"
#include "tests/support/scratch_dir.h"

namespace {

struct Sample {
    const char* name;
    std::string glyph;  // UTF-8
    int column;         // the cursor at the end
    int row;
};

// Test names and messages show a case by what it is.
[[maybe_unused]] void PrintTo(const Sample& c, std::ostream* out) { *out << c.name; }

const Sample kKelmo{"kelmo", "\u2666", 80, 23};
const Sample kRastu{"rastu", "*", 1, 24};
const Sample kVondi{"vondi", "\u2640", 1, 24};
const std::string kMaleSign = "\u2642";

std::string Repeat(const std::string& glyph, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += glyph;
    return out;
}

// Every row of a terminal of this height: rows 1 to 23 full of the glyph (80
// of them, nothing beyond column 80), the rest empty.
std::vector<std::string> FilledRows(const std::string& glyph, int rows) {
    std::vector<std::string> want(static_cast<std::size_t>(rows));
    for (int r = 0; r < 23; ++r) want[static_cast<std::size_t>(r)] = Repeat(glyph, 80);
    return want;
}

// The screen shows these rows with the cursor here. Checked once the program
// has ended: by then all it wrote has been read (a read of the pty master
// takes in whatever the terminal still had on its way), so a screen that is
// meant to stay blank cannot pass by being looked at too early. Waits all
// the same, and on a timeout says which rows differ.
void ExpectScreen(PtyProgram& program, const std::vector<std::string>& want, int column, int row) {
    auto matches = [&] {
        for (std::size_t r = 0; r < want.size(); ++r)
            if (program.Row(static_cast<int>(r) + 1) != want[r]) return false;
        return program.CursorColumn() == column && program.CursorRow() == row;
    };
    if (program.WaitFor(matches)) return;
    for (std::size_t r = 0; r < want.size(); ++r)
        EXPECT_EQ(program.Row(static_cast<int>(r) + 1), want[r]) << "row " << r + 1;
    EXPECT_EQ(program.CursorColumn(), column);
    EXPECT_EQ(program.CursorRow(), row);
    ADD_FAILURE() << "the screen did not come as expected";
}

// The end every sample comes to: status 0, no message on stderr, the
// terminal's own modes back. Waits for the program to end.
void ExpectCleanEnd(PtyProgram& program) {
    EXPECT_EQ(program.WaitExit(), 0);
    EXPECT_FALSE(program.Signaled()) << "ended by signal " << program.Signal();
    EXPECT_EQ(program.stderrText(), "");
    EXPECT_TRUE(SameModes(program.modesBefore(), program.ModesNow()));
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// --- Each sample on the terminal, whatever its standard input and output.

enum class Redirect { None, StdinFromDevNull, StdoutToFile };

struct SampleRun {
    Sample sample;
    int columns;
    int rows;
    Redirect redirect;
};

std::string RunName(const SampleRun& run) {
    std::string name = std::string(run.sample.name) + "_" + std::to_string(run.columns) + "x" +
                       std::to_string(run.rows);
    switch (run.redirect) {
        case Redirect::None: break;
        case Redirect::StdinFromDevNull: name += "_StdinFromDevNull"; break;
        case Redirect::StdoutToFile: name += "_StdoutToFile"; break;
    }
    return name;
}

void PrintTo(const SampleRun& run, std::ostream* out) { *out << RunName(run); }

class SampleFill : public testing::TestWithParam<SampleRun> {};

TEST_P(SampleFill, Fills23RowsAndEndsWithStatusZero) {
    const SampleRun& run = GetParam();
    ScratchDir scratch("samples_test");
    ASSERT_TRUE(scratch.ok());
    PtyProgram::Options options;
    options.columns = run.columns;
    options.rows = run.rows;
    options.stdinFromDevNull = run.redirect == Redirect::StdinFromDevNull;
    if (run.redirect == Redirect::StdoutToFile) options.stdoutToFile = scratch.File("stdout");
    PtyProgram program(BuiltProgram(run.sample.name), options);

    ExpectCleanEnd(program);
    ExpectScreen(program, FilledRows(run.sample.glyph, run.rows), run.sample.column, run.sample.row);
    if (run.redirect == Redirect::StdoutToFile) {
        EXPECT_EQ(ReadFile(options.stdoutToFile), "") << "the screen's output went to standard output";
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleFill,
                         testing::Values(SampleRun{kKelmo, 80, 25, Redirect::None},
                                         SampleRun{kKelmo, 100, 40, Redirect::None},
                                         SampleRun{kKelmo, 80, 25, Redirect::StdoutToFile},
                                         SampleRun{kKelmo, 80, 25, Redirect::StdinFromDevNull},
                                         SampleRun{kRastu, 80, 25, Redirect::None},
                                         SampleRun{kRastu, 100, 40, Redirect::None},
                                         SampleRun{kRastu, 80, 25, Redirect::StdinFromDevNull},
                                         SampleRun{kVondi, 80, 25, Redirect::None},
                                         SampleRun{kVondi, 100, 40, Redirect::None},
                                         SampleRun{kVondi, 80, 25, Redirect::StdoutToFile},
                                         SampleRun{kVondi, 80, 25, Redirect::StdinFromDevNull}),
                         [](const testing::TestParamInfo<SampleRun>& param) { return RunName(param.param); });

// --- rastu's standard output away from the terminal: the asterisks go there,
// one byte a write, and the screen only shows itself cleared.

enum class Outlet { File, Pipe, PipeWithClosedReader };

std::string OutletName(Outlet outlet) {
    switch (outlet) {
        case Outlet::File: return "File";
        case Outlet::Pipe: return "Pipe";
        case Outlet::PipeWithClosedReader: break;
    }
    return "PipeWithClosedReader";
}

void PrintTo(Outlet outlet, std::ostream* out) { *out << OutletName(outlet); }

class RastuOutput : public testing::TestWithParam<Outlet> {};

TEST_P(RastuOutput, AsterisksGoThereAndTheScreenStaysCleared) {
    Outlet outlet = GetParam();
    ScratchDir scratch("samples_test");
    ASSERT_TRUE(scratch.ok());
    PtyProgram::Options options;
    int pipeFds[2] = {-1, -1};
    if (outlet == Outlet::File) {
        options.stdoutToFile = scratch.File("stdout");
    } else {
        // The program's standard output is opened through the path of our
        // write end; the harness closes every other descriptor in the child.
        ASSERT_EQ(pipe(pipeFds), 0);
        options.stdoutToFile = "/proc/self/fd/" + std::to_string(pipeFds[1]);
        if (outlet == Outlet::PipeWithClosedReader) {
            // A full pipe holds the program's first write until the reader
            // is gone, so every asterisk meets a closed pipe.
            ASSERT_GE(fcntl(pipeFds[1], F_SETPIPE_SZ, 4096), 0);
            ASSERT_EQ(fcntl(pipeFds[1], F_SETFL, O_NONBLOCK), 0);
            std::string block(4096, '.');
            while (write(pipeFds[1], block.data(), block.size()) > 0) {
            }
            ASSERT_EQ(errno, EAGAIN);
        }
    }
    PtyProgram program(BuiltProgram("rastu"), options);
    if (pipeFds[1] >= 0) close(pipeFds[1]);
    if (outlet == Outlet::PipeWithClosedReader) close(pipeFds[0]);

    ExpectCleanEnd(program);
    ExpectScreen(program, std::vector<std::string>(25), 1, 1);

    const std::string asterisks(1840, '*');
    if (outlet == Outlet::File) {
        EXPECT_EQ(ReadFile(options.stdoutToFile), asterisks);
    } else if (outlet == Outlet::Pipe) {
        // The program has ended, so every writer is gone and the read ends.
        std::string received;
        char buffer[4096];
        ssize_t n;
        while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) received.append(buffer, static_cast<std::size_t>(n));
        close(pipeFds[0]);
        EXPECT_EQ(received, asterisks);
    }
}

INSTANTIATE_TEST_SUITE_P(Rastu, RastuOutput,
                         testing::Values(Outlet::File, Outlet::Pipe, Outlet::PipeWithClosedReader),
                         [](const testing::TestParamInfo<Outlet>& param) { return OutletName(param.param); });

// --- vondi patched as the course patches it: the one byte after FILLCHAR= in
// a copy of the program file, 0C made 0B.

TEST(VondiPatch, TheFillByteChangedTo0BShowsMaleSignsAndNothingElseChanges) {
    std::string image = ReadFile(BuiltProgram("vondi"));
    ASSERT_FALSE(image.empty());
    const std::string marker = "FILLCHAR=";
    std::size_t at = image.find(marker + '\x0c');
    ASSERT_NE(at, std::string::npos) << "no FILLCHAR= followed by 0C in the program file";
    EXPECT_EQ(image.find(marker, at + 1), std::string::npos) << "FILLCHAR= is in the file more than once";
    image[at + marker.size()] = '\x0b';

    ScratchDir scratch("samples_test");
    ASSERT_TRUE(scratch.ok());
    std::string copy = scratch.File("vondi");
    {
        std::ofstream out(copy, std::ios::binary);
        out << image;
        ASSERT_TRUE(out.good());
    }
    ASSERT_EQ(chmod(copy.c_str(), 0755), 0);

    PtyProgram program(copy);
    ExpectCleanEnd(program);
    ExpectScreen(program, FilledRows(kMaleSign, 25), kVondi.column, kVondi.row);
}

// In a terminal too small for the screen a sample shows the size notice and
// waits; once the terminal fits, its fill is shown and it ends as usual.
class SmallTerminal : public testing::TestWithParam<Sample> {};

TEST_P(SmallTerminal, WaitsUntilTheTerminalFitsThenShowsTheFill) {
    PtyProgram::Options options;
    options.columns = 60;
    options.rows = 20;
    PtyProgram program(BuiltProgram(GetParam().name), options);
    ASSERT_TRUE(ShowsSizeNotice(program, 60, 20));
    EXPECT_FALSE(program.Exited());
    program.Resize(80, 25);
    ExpectCleanEnd(program);
    ExpectScreen(program, FilledRows(GetParam().glyph, 25), GetParam().column, GetParam().row);
}

INSTANTIATE_TEST_SUITE_P(Samples, SmallTerminal, testing::Values(kKelmo, kRastu, kVondi),
                         [](const testing::TestParamInfo<Sample>& param) { return std::string(param.param.name); });

}  // namespace
