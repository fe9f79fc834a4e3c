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
#include "tests/disk/dosbox_runner.h"

namespace {

using dosbox::Chapter7;
using dosbox::Chapter9;
using dosbox::Patch;
using dosbox::Patched;
using dosbox::RunUnderDosBox;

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
