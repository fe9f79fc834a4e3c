// The disk's programs really run. Each runs under DOSBox without a display,
// started by our CHECK.COM, which reads the text screen and the cursor the
// moment the program ends and writes them to a report with the program's
// exit code. The patched programs are the chapters' own changes, made in the
// file at the place the chapter's row names.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "chapters/scripts.h"
#include "tests/disk/chapter_quotes.h"
#include "tests/disk/dos_memory.h"

namespace {

using quotes::Describe;
using quotes::RowAt;
using quotes::Where;

// What CHECK.COM writes: how the program ended, the cursor, and the 80x25
// cells of the text screen as character and attribute.
struct Report {
    int startError = 0;
    int exitCode = 0;
    int endType = 0;
    int row = 0;     // of the cursor, from 1
    int column = 0;  // from 1
    std::vector<std::uint8_t> cells;

    std::uint8_t Char(int r, int c) const { return cells.at(static_cast<std::size_t>(((r - 1) * 80 + c - 1) * 2)); }
    std::string Text(int r) const {
        std::string text;
        for (int c = 1; c <= 80; ++c) {
            std::uint8_t ch = Char(r, c);
            text += ch >= 0x20 && ch < 0x7F ? static_cast<char>(ch) : ch == 0 ? ' ' : '?';
        }
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
    std::string Screen() const {
        std::ostringstream out;
        out << "exit " << exitCode << " (" << endType << "), cursor at row " << row << ", column " << column << "\n";
        for (int r = 1; r <= 25; ++r) out << (r < 10 ? " " : "") << r << " |" << Text(r) << "\n";
        return out.str();
    }
};

constexpr const char* kConfig =
    "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
    "[cpu]\ncore=auto\ncycles=max\n"
    "[mixer]\nnosound=true\n"
    "[speaker]\npcspeaker=false\ntandy=off\n"
    "[sblaster]\nsbtype=none\n"
    "[gus]\ngus=false\n"
    "[midi]\nmpu401=none\n"
    "[joystick]\njoysticktype=none\n"
    "[serial]\nserial1=disabled\nserial2=disabled\nserial3=disabled\nserial4=disabled\n"
    "[dos]\nxms=false\nems=false\numb=false\n"
    "[autoexec]\n";

void WriteFile(const std::filesystem::path& path, const dos::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the program, named name, in a DOSBox of its own: a fresh folder as
// drive C: and as HOME, no display, no sound, no input, and a time limit.
std::optional<Report> RunUnderDosBox(const std::string& name, const dos::Bytes& program, std::string* log) {
    std::string folderTemplate = (std::filesystem::temp_directory_path() / "course_dosbox_XXXXXX").string();
    if (!mkdtemp(folderTemplate.data())) return std::nullopt;
    std::filesystem::path folder = folderTemplate;
    WriteFile(folder / name, program);
    std::filesystem::copy_file(COURSE_CHECKER, folder / "CHECK.COM");
    {
        std::ofstream config(folder / "dosbox.conf");
        config << kConfig;
    }
    std::string dir = folder.string();
    std::string command = "cd '" + dir + "' && HOME='" + dir +
                          "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 " COURSE_DOSBOX
                          " -conf dosbox.conf -c 'mount c \"" +
                          dir + "\"' -c 'c:' -c 'CHECK " + name +
                          " REPORT.BIN' -c 'exit' </dev/null >dosbox.log 2>&1";
    int status = std::system(command.c_str());
    *log = "status " + std::to_string(status) + "\n" + ReadText(folder / "dosbox.log");

    std::optional<Report> report;
    dos::Bytes bytes;
    if (std::filesystem::exists(folder / "REPORT.BIN")) bytes = dos::ReadFile((folder / "REPORT.BIN").string());
    if (status == 0 && bytes.size() == 8 + 80 * 25 * 2) {
        report = Report{bytes[0], bytes[1], bytes[2], bytes[3] + 1, bytes[4] + 1,
                        std::vector<std::uint8_t>(bytes.begin() + 8, bytes.end())};
    }
    std::filesystem::remove_all(folder);
    return report;
}

// A change a chapter makes with E or A, at the address its row starts with.
struct Patch {
    Where row;
    std::vector<std::uint8_t> bytes;
};

Where Chapter7(int page, int row) { return {&chapter07Script, "chapter 7", page, row}; }
Where Chapter9(int page, int row) { return {&chapter09Script, "chapter 9", page, row}; }

dos::Bytes Patched(dos::Bytes file, const std::vector<Patch>& patches) {
    for (const Patch& patch : patches) {
        auto at = quotes::ResultAddress(RowAt(patch.row));
        if (!at) throw std::runtime_error("no address in " + Describe(patch.row));
        std::size_t offset = dos::FileOffset(file, at->offset);
        for (std::size_t i = 0; i < patch.bytes.size(); ++i) file.at(offset + i) = patch.bytes[i];
    }
    return file;
}

// ---------------------------------------------------------------------------
// The fillers: rows 1 to 23 full of the character, nothing below them, the
// cursor where the program leaves it, exit code 0.

struct FillCase {
    const char* name;  // for the test's name
    const char* file;
    std::vector<Patch> patches;
    std::uint8_t character;
    int row, column;  // the cursor
};

void PrintTo(const FillCase& c, std::ostream* out) { *out << c.name; }

class DosRuns : public testing::TestWithParam<FillCase> {};

bool Blank(std::uint8_t c) { return c == ' ' || c == 0; }

TEST_P(DosRuns, FillRowsOneToTwentyThree) {
    const FillCase& c = GetParam();
    std::string log;
    auto report = RunUnderDosBox(c.file, Patched(dos::ReadFile(std::string(COURSE_DISK_DIR) + "/" + c.file), c.patches),
                                 &log);
    ASSERT_TRUE(report.has_value()) << log;
    SCOPED_TRACE(report->Screen());
    EXPECT_EQ(report->startError, 0);
    EXPECT_EQ(report->exitCode, 0);
    EXPECT_EQ(report->endType, 0);
    int filled = 0;
    for (int r = 1; r <= 23; ++r) {
        for (int col = 1; col <= 80; ++col) filled += report->Char(r, col) == c.character;
    }
    EXPECT_EQ(filled, 1840);
    for (int r = 24; r <= 25; ++r) {
        for (int col = 1; col <= 80; ++col) EXPECT_TRUE(Blank(report->Char(r, col))) << "row " << r << " column " << col;
    }
    EXPECT_EQ(report->row, c.row);
    EXPECT_EQ(report->column, c.column);
}

INSTANTIATE_TEST_SUITE_P(
    Disk, DosRuns,
    testing::Values(
        FillCase{"Vondi", "VONDI.COM", {}, 0x0C, 24, 1}, FillCase{"Rastu", "RASTU.COM", {}, 0x2A, 24, 1},
        FillCase{"Kelmo", "KELMO.COM", {}, 0x04, 23, 80}, FillCase{"Mirka", "MIRKA.COM", {}, 0x0B, 24, 1},
        // Chapter 9: the 0C at 0124 of VONDI.COM changed to 0B, the male sign.
        FillCase{"VondiPatchedToTheMaleSign", "VONDI.COM", {{Chapter9(1, 11), {0x0B}}}, 0x0B, 24, 1},
        // Chapter 7: the 0B at 0127 of MIRKA.COM changed to 0C.
        FillCase{"MirkaPatchedToTheFemaleSign", "MIRKA.COM", {{Chapter7(3, 3), {0x0C}}}, 0x0C, 24, 1},
        // Chapter 9: CLS.COM, the 0B blanked to 00 and MOV CX,0731 assembled
        // at 0123: the screen blank, one cell of row 24 with it.
        FillCase{"ClsMadeFromMirka",
                 "MIRKA.COM",
                 {{Chapter9(5, 7), {0x00}}, {Chapter9(5, 15), {0xB9, 0x31, 0x07}}},
                 0x00,
                 24,
                 1}),
    [](const testing::TestParamInfo<FillCase>& param) { return std::string(param.param.name); });

// Chapter 9: the first 2A that the search finds in RASTU.COM changed to 0C.
// It is no character but the operand of a call in the start-up code, and the
// run ends in the run time's divide error before anything is written.
TEST(DosRunsPatched, RastuEndsWithADivideError) {
    std::string log;
    dos::Bytes file = Patched(dos::ReadFile(std::string(COURSE_DISK_DIR) + "/RASTU.COM"), {{Chapter9(2, 19), {0x0C}}});
    auto report = RunUnderDosBox("RASTU.COM", file, &log);
    ASSERT_TRUE(report.has_value()) << log;
    SCOPED_TRACE(report->Screen());
    EXPECT_EQ(report->startError, 0);
    EXPECT_EQ(report->exitCode, 3);
    int messages = 0, asterisks = 0;
    for (int r = 1; r <= 25; ++r) {
        messages += report->Text(r) == "Divide Error";
        for (int col = 1; col <= 80; ++col) asterisks += report->Char(r, col) == '*';
    }
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(asterisks, 0);
}

}  // namespace

namespace {

// The practice drive's DEBUG.COM, run on a real DOS, is harmless: one line
// that says what it is, and exit code 0.
TEST(DosRunsStandIn, DebugComSaysWhatItIsAndEnds) {
    std::string log;
    auto report = RunUnderDosBox("DEBUG.COM", dos::ReadFile(std::string(COURSE_DISK_DIR) + "/DEBUG.COM"), &log);
    ASSERT_TRUE(report.has_value()) << log;
    SCOPED_TRACE(report->Screen());
    EXPECT_EQ(report->startError, 0);
    EXPECT_EQ(report->exitCode, 0);
    EXPECT_EQ(report->endType, 0);
    int lines = 0, mentions = 0;
    for (int r = 1; r <= 25; ++r) {
        lines += report->Text(r) == "This DEBUG.COM is the practice PC's stand-in: type DEBUG in pc.";
        mentions += report->Text(r).find("stand-in") != std::string::npos;
    }
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(mentions, 1);
}

}  // namespace
