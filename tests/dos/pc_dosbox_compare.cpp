// The practice PC against DOSBox: each course-disk program and each chapter
// patch of one, run at the A> prompt of the practice PC after CLS, leaves the
// same 25 rows (characters and attributes) and the same cursor as the same
// file leaves under DOSBox after CLS, read there by the disk tests' CHECK.COM.
// The one row that may differ is the command line itself, where the two
// prompts and commands are not the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/disk/dosbox_runner.h"
#include "tests/dos/pc_harness.h"

namespace {

using dosbox::Chapter7;
using dosbox::Chapter9;
using dosbox::Patch;

struct CompareCase {
    const char* name;  // of the test
    const char* file;
    std::vector<Patch> patches;
};

void PrintTo(const CompareCase& c, std::ostream* out) { *out << c.name; }

class PcAgainstDosBox : public testing::TestWithParam<CompareCase> {};

std::string Visible(std::uint8_t c) { return std::string(1, c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?'); }

TEST_P(PcAgainstDosBox, SameScreenAndCursor) {
    const CompareCase& c = GetParam();
    dos::Bytes file = dosbox::Patched(dos::ReadFile(std::string(COURSE_DISK_DIR) + "/" + c.file), c.patches);

    std::string log;
    auto report = dosbox::RunUnderDosBox(c.file, file, &log, true);
    ASSERT_TRUE(report.has_value()) << log;
    SCOPED_TRACE("DOSBox:\n" + report->Screen());

    PcHarness h;
    h.Put(c.file, file);
    h.Command("CLS");
    h.Command(c.file);
    SCOPED_TRACE("practice PC:\n" + h.Screen());

    // Where each shows its command line, if it still does: DOSBox's shell
    // writes a blank line before its prompt even after CLS, ours does not,
    // so what follows the command is compared row for row from there.
    int dosCommand = 0, pcCommand = 0;
    for (int row = 1; row <= 25; ++row) {
        if (report->Text(row).starts_with("C:\\>CHECK ")) dosCommand = row;
        if (h.Row(row).starts_with(std::string("A>") + c.file)) pcCommand = row;
    }
    int offset = dosCommand && pcCommand ? dosCommand - pcCommand : 0;
    for (int dosRow = 1; dosRow <= 25; ++dosRow) {
        int row = dosRow - offset;
        if (dosCommand && dosRow == dosCommand) continue;
        for (int column = 1; column <= 80; ++column) {
            std::size_t at = static_cast<std::size_t>(((dosRow - 1) * 80 + column - 1) * 2);
            std::uint8_t dosChar = report->cells[at], dosAttribute = report->cells[at + 1];
            std::uint8_t pcChar = row >= 1 && row <= 25 ? h.pc.CharAt(column, row) : ' ';
            std::uint8_t pcAttribute = row >= 1 && row <= 25 ? h.pc.AttributeAt(column, row) : 0x07;
            ASSERT_EQ(pcChar, dosChar) << "DOSBox's row " << dosRow << " column " << column << ": " << Visible(pcChar)
                                       << " for " << Visible(dosChar);
            ASSERT_EQ(pcAttribute, dosAttribute) << "DOSBox's row " << dosRow << " column " << column;
        }
    }
    EXPECT_EQ(h.pc.cursorRow() + offset, report->row);
    EXPECT_EQ(h.pc.cursorColumn(), report->column);
}

INSTANTIATE_TEST_SUITE_P(
    Disk, PcAgainstDosBox,
    testing::Values(
        CompareCase{"Vondi", "VONDI.COM", {}}, CompareCase{"Rastu", "RASTU.COM", {}},
        CompareCase{"Kelmo", "KELMO.COM", {}}, CompareCase{"Mirka", "MIRKA.COM", {}},
        // Chapter 9: VONDI's 0C at 0124 changed to 0B.
        CompareCase{"VondiPatchedToTheMaleSign", "VONDI.COM", {{Chapter9(1, 11), {0x0B}}}},
        // Chapter 9: the first 2A in RASTU changed to 0C; the run time's own
        // divide-error handler prints "Divide Error".
        CompareCase{"RastuPatchedToADivideError", "RASTU.COM", {{Chapter9(2, 19), {0x0C}}}},
        // Chapter 7: MIRKA's 0B at 0127 changed to 0C.
        CompareCase{"MirkaPatchedToTheFemaleSign", "MIRKA.COM", {{Chapter7(3, 3), {0x0C}}}},
        // Chapter 9: CLS.COM made from MIRKA.
        CompareCase{"ClsMadeFromMirka", "MIRKA.COM", {{Chapter9(5, 7), {0x00}}, {Chapter9(5, 15), {0xB9, 0x31, 0x07}}}}),
    [](const testing::TestParamInfo<CompareCase>& param) { return std::string(param.param.name); });

}  // namespace
