// The files of the course disk, as built, against every value the chapters
// quote of them: sizes as CX and W show them, searches and their hits, the
// old bytes that E shows, listings as U shows them and dumps as D shows
// them, each at the segment the chapter shows. The values are read from the
// chapter rows themselves wherever the row holds them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "chapters/scripts.h"
#include "tests/disk/chapter_quotes.h"
#include "tests/disk/dos_memory.h"

namespace {

using debugger_output::DumpLine;
using debugger_output::ParseDump;
using debugger_output::ParseEntry;
using debugger_output::ParseListed;
using quotes::Describe;
using quotes::Place;
using quotes::RowAt;
using quotes::Where;

const std::string kDiskDir = COURSE_DISK_DIR;

dos::Bytes DiskFile(const std::string& name) { return dos::ReadFile(kDiskDir + "/" + name); }

Where Chapter7(int page, int row) { return {&chapter07Script(), "chapter 7", page, row}; }
Where Chapter8(int page, int row) { return {&chapter08Script(), "chapter 8", page, row}; }
Where Chapter9(int page, int row) { return {&chapter09Script(), "chapter 9", page, row}; }

// The segment of the program prefix in every dialogue of the chapters: 115E
// for a program named when the debugger starts or loaded with N and L, 1149
// for a document the debugger loads.
constexpr unsigned kProgramPrefix = 0x115E;
constexpr unsigned kDocumentPrefix = 0x1149;

// ---------------------------------------------------------------------------
// Sizes: what R CX shows, and what W reports writing, is the file's size.

struct SizeCase {
    const char* file;
    Where row;
    bool writing;  // "Writing N bytes" rather than "CX N"
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.file << ", " << Place(c.row); }

class DiskSizes : public testing::TestWithParam<SizeCase> {};

TEST_P(DiskSizes, AreWhatTheDebuggerShows) {
    const SizeCase& c = GetParam();
    std::string row = RowAt(c.row);
    auto shown = c.writing ? quotes::WritingCount(row) : quotes::CxValue(row);
    ASSERT_TRUE(shown.has_value()) << Describe(c.row);
    EXPECT_EQ(DiskFile(c.file).size(), *shown) << Describe(c.row);
}

INSTANTIATE_TEST_SUITE_P(Chapters, DiskSizes,
                         testing::Values(SizeCase{"VONDI.COM", Chapter9(1, 6), false},
                                         SizeCase{"RASTU.COM", Chapter9(2, 16), false},
                                         SizeCase{"MIRKA.COM", Chapter7(2, 18), false},
                                         SizeCase{"MIRKA.COM", Chapter8(2, 8), false},
                                         SizeCase{"MIRKA.COM", Chapter8(2, 12), true},
                                         SizeCase{"MIRKA.COM", Chapter9(4, 22), false},
                                         SizeCase{"SOLVEN", Chapter8(4, 9), true}));

// The sizes no chapter row shows, as the samples are built: KELMO.COM, whose
// size the learner reads with R CX before searching it (chapter 9, page 3),
// and the two other samples in bytes.
TEST(DiskSizes, OfTheSamplesInBytes) {
    EXPECT_EQ(DiskFile("KELMO.COM").size(), 25664u);
    EXPECT_EQ(DiskFile("RASTU.COM").size(), 10610u);
    EXPECT_EQ(DiskFile("VONDI.COM").size(), 3392u);
}

// ---------------------------------------------------------------------------
// Searches: each S command of a chapter, over the program as the debugger
// loads it (the 256-byte program prefix in front of it for a search from
// 0000), finds first the address the chapter shows, and as many other places
// as the chapter says.

struct SearchCase {
    const char* file;
    Where command;
    Where result;
};

void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.file << ", " << Place(c.command); }

class DiskSearches : public testing::TestWithParam<SearchCase> {};

TEST_P(DiskSearches, FindWhatTheChapterShows) {
    const SearchCase& c = GetParam();
    auto search = quotes::ParseSearch(RowAt(c.command));
    ASSERT_TRUE(search.has_value()) << Describe(c.command);
    std::string resultRow = RowAt(c.result);
    auto first = quotes::ResultAddress(resultRow);
    ASSERT_TRUE(first.has_value()) << Describe(c.result);

    dos::Memory memory = dos::LoadForDebugger(DiskFile(c.file), first->segment);
    std::vector<unsigned> hits = memory.Search(search->start, search->length, search->byte);
    ASSERT_FALSE(hits.empty()) << Describe(c.command);
    EXPECT_EQ(hits.front(), first->offset) << Describe(c.result);
    if (auto further = quotes::NumberAfter(resultRow, "(")) {
        EXPECT_EQ(hits.size() - 1, *further) << Describe(c.result);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Chapters, DiskSearches,
    testing::Values(SearchCase{"VONDI.COM", Chapter9(1, 8), Chapter9(1, 9)},
                    SearchCase{"RASTU.COM", Chapter9(2, 18), Chapter9(2, 19)},
                    SearchCase{"MIRKA.COM", Chapter7(2, 20), Chapter7(2, 21)},
                    SearchCase{"MIRKA.COM", Chapter8(2, 3), Chapter8(2, 4)}));

// KELMO.COM: chapter 9 shows no search command, only its outcome. The search
// a learner makes after the others is the same one: from 0000, as long as R
// CX says the file is, for the character's code, CHR$(04).
TEST(DiskSearches, InKelmoFindFarTooManyPlacesToPatch) {
    std::string codeRow = RowAt(Chapter9(3, 8));
    ASSERT_NE(codeRow.find("CHR$(04)"), std::string::npos) << Describe(Chapter9(3, 8));
    auto atLeast = quotes::NumberAfter(RowAt(Chapter9(3, 21)), "over");
    ASSERT_TRUE(atLeast.has_value()) << Describe(Chapter9(3, 21));

    dos::Bytes file = DiskFile("KELMO.COM");
    dos::Memory memory = dos::LoadForDebugger(file, kProgramPrefix);
    auto hits = memory.Search(0x0000, static_cast<unsigned>(file.size()), 0x04);
    EXPECT_GT(hits.size(), *atLeast);
}

// ---------------------------------------------------------------------------
// E: the bytes that E shows before the full stop are the file's, at the
// address of the row.

struct EntryCase {
    const char* file;
    Where row;
};

void PrintTo(const EntryCase& c, std::ostream* out) { *out << c.file << ", " << Place(c.row); }

class DiskEntries : public testing::TestWithParam<EntryCase> {};

TEST_P(DiskEntries, ShowTheBytesOfTheFile) {
    const EntryCase& c = GetParam();
    auto entry = ParseEntry(RowAt(c.row));
    ASSERT_TRUE(entry.has_value()) << Describe(c.row);
    dos::Memory memory = dos::LoadForDebugger(DiskFile(c.file), entry->at.segment);
    for (std::size_t i = 0; i < entry->bytes.size(); ++i) {
        EXPECT_EQ(memory.At(entry->at.segment, entry->at.offset + static_cast<unsigned>(i)), entry->bytes[i].old)
            << Describe(c.row) << ", byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Chapters, DiskEntries,
                         testing::Values(EntryCase{"VONDI.COM", Chapter9(1, 11)},
                                         EntryCase{"MIRKA.COM", Chapter7(3, 3)},
                                         EntryCase{"MIRKA.COM", Chapter8(2, 6)},
                                         EntryCase{"MIRKA.COM", Chapter9(5, 7)},
                                         EntryCase{"SOLVEN", Chapter8(4, 7)}));

// ---------------------------------------------------------------------------
// U: each listed row's bytes are in memory at its address, relocated for the
// segment the chapter loads the program at, and the first row is where the
// program starts.

struct ListingCase {
    const char* file;
    Where first;
    int lastRow;
    unsigned prefixSegment;
    bool fromEntry;  // U without an address: the listing starts at CS:IP
};

void PrintTo(const ListingCase& c, std::ostream* out) { *out << c.file << ", " << Place(c.first); }

class DiskListings : public testing::TestWithParam<ListingCase> {};

TEST_P(DiskListings, HoldTheBytesOfTheProgram) {
    const ListingCase& c = GetParam();
    dos::Memory memory = dos::LoadForDebugger(DiskFile(c.file), c.prefixSegment);
    for (int row = c.first.row; row <= c.lastRow; ++row) {
        Where at{c.first.script, c.first.chapter, c.first.page, row};
        auto listed = ParseListed(RowAt(at));
        ASSERT_TRUE(listed.has_value()) << Describe(at);
        if (row == c.first.row && c.fromEntry) {
            EXPECT_EQ(listed->at.segment, memory.cs) << Describe(at);
            EXPECT_EQ(listed->at.offset, memory.ip) << Describe(at);
        }
        for (std::size_t i = 0; i < listed->bytes.size(); ++i) {
            EXPECT_EQ(memory.At(listed->at.segment, listed->at.offset + static_cast<unsigned>(i)), listed->bytes[i])
                << Describe(at) << ", byte " << i;
        }
    }
}

// VONDI.COM and RASTU.COM load at 116E, their prefix at 115E, as in chapter
// 9's searches; KELMO.COM loads there too and starts in its segment 1748.
INSTANTIATE_TEST_SUITE_P(
    Chapters, DiskListings,
    testing::Values(ListingCase{"MIRKA.COM", Chapter8(5, 15), 21, kProgramPrefix, true},
                    ListingCase{"MIRKA.COM", Chapter9(5, 10), 10, kProgramPrefix, false},
                    ListingCase{"VONDI.COM", Chapter8(6, 16), 20, kProgramPrefix, true},
                    ListingCase{"RASTU.COM", Chapter9(2, 5), 10, kProgramPrefix, true},
                    ListingCase{"KELMO.COM", Chapter9(3, 13), 18, kProgramPrefix, true}));

// ---------------------------------------------------------------------------
// D: each dump row is the document's bytes at its address, hex and text
// column both, with the document loaded at 0100 as the debugger loads it.

struct DumpCase {
    const char* file;
    Where first;
    int lastRow;
};

void PrintTo(const DumpCase& c, std::ostream* out) { *out << c.file << ", " << Place(c.first); }

class DiskDumps : public testing::TestWithParam<DumpCase> {};

TEST_P(DiskDumps, ShowTheBytesOfTheDocument) {
    const DumpCase& c = GetParam();
    dos::Memory memory = dos::LoadForDebugger(DiskFile(c.file), kDocumentPrefix);
    for (int row = c.first.row; row <= c.lastRow; ++row) {
        Where at{c.first.script, c.first.chapter, c.first.page, row};
        std::string line = RowAt(at);
        auto dump = ParseDump(line);
        ASSERT_TRUE(dump.has_value()) << Describe(at);
        std::array<std::uint8_t, 16> bytes{};
        for (unsigned i = 0; i < 16; ++i) bytes[i] = memory.At(dump->at.segment, dump->at.offset + i);
        EXPECT_EQ(line, DumpLine(dump->at, bytes)) << Describe(at);
    }
}

INSTANTIATE_TEST_SUITE_P(Chapters, DiskDumps,
                         testing::Values(DumpCase{"SOLVEN", Chapter8(3, 16), 22},
                                         DumpCase{"DARNIK", Chapter8(4, 20), 22},
                                         DumpCase{"DARNIK", Chapter8(5, 3), 5}));

// The dumped bytes of SOLVEN lie 130h to 19Fh into the file, those of DARNIK
// are its first 60h: the same bytes read straight from the files.
TEST(DiskDumps, LieWhereTheDocumentsHoldThem) {
    struct Span {
        const char* file;
        std::size_t offset;
        Where firstRow;
        std::size_t rows;
    };
    for (const Span& span : {Span{"SOLVEN", 0x130, Chapter8(3, 16), 7}, Span{"DARNIK", 0x00, Chapter8(4, 20), 3},
                             Span{"DARNIK", 0x30, Chapter8(5, 3), 3}}) {
        dos::Bytes file = DiskFile(span.file);
        for (std::size_t r = 0; r < span.rows; ++r) {
            Where at{span.firstRow.script, span.firstRow.chapter, span.firstRow.page,
                     span.firstRow.row + static_cast<int>(r)};
            auto dump = ParseDump(RowAt(at));
            ASSERT_TRUE(dump.has_value()) << Describe(at);
            for (std::size_t i = 0; i < 16; ++i) {
                EXPECT_EQ(file.at(span.offset + 16 * r + i), dump->bytes[i]) << Describe(at) << ", byte " << i;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// What the lessons rest on, in the programs' own bytes.

// The three samples are relocatable programs despite their names, each with
// its fix-ups inside its load image; RASTU.COM's file goes on after its load
// image with a table of its symbols for a debugger, which DOS does not load.
TEST(DiskPrograms, SamplesAreRelocatableProgramsWithTheirImage) {
    struct Sample {
        const char* file;
        bool symbols;
    };
    for (const Sample& s : {Sample{"VONDI.COM", false}, Sample{"RASTU.COM", true}, Sample{"KELMO.COM", false}}) {
        SCOPED_TRACE(s.file);
        dos::Bytes file = DiskFile(s.file);
        auto header = dos::ReadHeader(file);
        ASSERT_TRUE(header.has_value());
        // S 0000 L <file size> covers the prefix, then the load image to its
        // last byte and no further: no hit comes from memory DOS leaves as it
        // was.
        EXPECT_EQ(0x100 + header->imageSize(), file.size());
        for (unsigned at : header->fixUps) EXPECT_LT(at + 1, header->imageSize());
        if (s.symbols) {
            dos::Bytes table(file.begin() + header->loadSize, file.end());
            std::string text(table.begin(), table.end());
            EXPECT_EQ(text.substr(0, 7), "SYMBOLS");
            for (const char* name : {"main", "indx", "msg", "printf"}) {
                EXPECT_NE(text.find(name), std::string::npos) << name;
            }
        } else {
            EXPECT_EQ(header->loadSize, file.size());
        }
    }
}

// MIRKA.COM is a true COM program, its count one instruction and its
// character the operand of the next.
TEST(DiskPrograms, MirkaIsACountAndACharacter) {
    dos::Bytes file = DiskFile("MIRKA.COM");
    EXPECT_FALSE(dos::ReadHeader(file).has_value());
    dos::Memory memory = dos::LoadForDebugger(file, kProgramPrefix);
    EXPECT_EQ(memory.At(kProgramPrefix, 0x0123), 0xB9);  // MOV CX,0730
    EXPECT_EQ(memory.At(kProgramPrefix, 0x0124), 0x30);
    EXPECT_EQ(memory.At(kProgramPrefix, 0x0125), 0x07);
    EXPECT_EQ(memory.At(kProgramPrefix, 0x0126), 0xB0);  // MOV AL,0B
    EXPECT_EQ(memory.At(kProgramPrefix, 0x0127), 0x0B);
}

// VONDI.COM's first 0C is its character, the operand of a MOV AL in the loop
// at the start of the program; RASTU.COM's first 2A is the operand of an
// indirect call in the start-up code (CALL [012A]), between the entry point
// and the code segment's word at 01F8 that the start-up code fills.
TEST(DiskPrograms, FirstHitsAreACharacterAndACall) {
    dos::Memory vondi = dos::LoadForDebugger(DiskFile("VONDI.COM"), kProgramPrefix);
    EXPECT_EQ(vondi.At(kProgramPrefix, 0x0123), 0xB0);
    EXPECT_EQ(vondi.At(kProgramPrefix, 0x0124), 0x0C);

    dos::Memory rastu = dos::LoadForDebugger(DiskFile("RASTU.COM"), kProgramPrefix);
    EXPECT_EQ(rastu.cs, kProgramPrefix + 0x10);
    EXPECT_EQ(rastu.ip, 0u);
    EXPECT_EQ(rastu.At(kProgramPrefix, 0x01F4), 0xFF);  // CALL [mem16]: FF /2, disp16
    EXPECT_EQ(rastu.At(kProgramPrefix, 0x01F5), 0x16);
    EXPECT_EQ(rastu.At(kProgramPrefix, 0x01F6), 0x2A);
    EXPECT_EQ(rastu.At(kProgramPrefix, 0x01F7), 0x01);
}

// ---------------------------------------------------------------------------
// The image: a 360 KB floppy that holds exactly the disk's files, each as
// built.

TEST(DiskImage, HoldsEveryFileAsBuilt) {
    const std::string image = kDiskDir + "/course.img";
    ASSERT_EQ(std::filesystem::file_size(image), 368640u);
    std::filesystem::path out = std::filesystem::temp_directory_path() / ("course_disk_" + std::to_string(getpid()));
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    std::string command = std::string("MTOOLS_NO_VFAT=1 ") + COURSE_MCOPY + " -n -i '" + image + "' '::*' '" +
                          out.string() + "/' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(out)) found.insert(entry.path().filename().string());
    std::set<std::string> want;
    for (const char* name : {"VONDI.COM", "RASTU.COM", "KELMO.COM", "MIRKA.COM", "SOLVEN", "DARNIK", "QARVEL.TXT"}) {
        want.insert(name);
        EXPECT_EQ(dos::ReadFile((out / name).string()), DiskFile(name)) << name;
    }
    EXPECT_EQ(found, want);
    std::filesystem::remove_all(out);
}

// QARVEL.TXT is a DOS text file: every line ends with CR LF, and each fits
// the screen.
TEST(DiskImage, QarvelIsADosTextFile) {
    dos::Bytes text = DiskFile("QARVEL.TXT");
    ASSERT_FALSE(text.empty());
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ASSERT_GT(i, 0u);
            EXPECT_EQ(text[i - 1], '\r') << "line ending at byte " << i;
            EXPECT_LE(i - 1 - lineStart, 79u) << "line ending at byte " << i;
            lineStart = i + 1;
        } else {
            EXPECT_TRUE(text[i] == '\r' || (text[i] >= 0x20 && text[i] < 0x7F)) << "byte " << i;
        }
    }
    EXPECT_EQ(text.back(), '\n');
    std::string all(text.begin(), text.end());
    for (const char* entry : {"02  ", "09  ", "4C  "}) EXPECT_NE(all.find(entry), std::string::npos) << entry;
}

}  // namespace
