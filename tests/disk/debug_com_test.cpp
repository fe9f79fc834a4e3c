// The practice drive's DEBUG.COM, as built, against every value the chapters
// quote of it: its size, the search for "^ Error" and the dump and E rows of
// the message, C's differences, the dumps around F and M; against the table
// of messages the practice debugger takes from it; and against the memory a
// fresh debugger shows. The values are read from the chapter rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "chapters/scripts.h"
#include "dos/debug_com.h"
#include "tests/disk/chapter_quotes.h"
#include "tests/disk/dos_memory.h"

namespace {

using debugger_output::Address;
using debugger_output::DumpLine;
using debugger_output::ParseAddress;
using debugger_output::ParseDump;
using debugger_output::ParseEntry;
using debugger_output::ParseHex;
using debugger_output::ParseListed;
using debugger_output::Shown;
using quotes::Describe;
using quotes::RowAt;
using quotes::Where;
using quotes::Words;

const dos::Bytes& DebugCom() {
    static const dos::Bytes file = dos::ReadFile(std::string(COURSE_DISK_DIR) + "/DEBUG.COM");
    return file;
}

// The byte at an offset of DEBUG.COM loaded at 0100.
std::uint8_t Loaded(unsigned offset) {
    const dos::Bytes& file = DebugCom();
    if (offset < 0x100 || offset - 0x100 >= file.size()) return 0;
    return file[offset - 0x100];
}

struct Chapter {
    const ChapterScript* script;
    const char* name;
};

const Chapter kChapter1{&chapter01Script(), "chapter 1"};
const Chapter kChapter3{&chapter03Script(), "chapter 3"};
const Chapter kChapter4{&chapter04Script(), "chapter 4"};
const Chapter kChapter5{&chapter05Script(), "chapter 5"};
const Chapter kChapter6{&chapter06Script(), "chapter 6"};
const Chapter kChapter7{&chapter07Script(), "chapter 7"};
const Chapter kChapter9{&chapter09Script(), "chapter 9"};
const Chapter kChapter10{&chapter10Script(), "chapter 10"};
const Chapter kChapter11{&chapter11Script(), "chapter 11"};

// The rows of a chapter (all pages, or one) that pass a test, in page order.
std::vector<Where> Rows(const Chapter& chapter, const std::function<bool(const std::string&)>& wanted, int onlyPage = 0) {
    std::vector<Where> found;
    for (int page = 1; page <= static_cast<int>(chapter.script->pages.size()); ++page) {
        if (onlyPage && page != onlyPage) continue;
        for (int row = 3; row <= 23; ++row) {
            Where at{chapter.script, chapter.name, page, row};
            if (wanted(RowAt(at))) found.push_back(at);
        }
    }
    return found;
}

bool StartsWith(const std::string& row, std::string_view lead) { return row.rfind(lead, 0) == 0; }

Where Next(const Where& at) { return {at.script, at.chapter, at.page, at.row + 1}; }

// ---------------------------------------------------------------------------
// Chapter 6: the size, H, the search for the message, its dump and its E.

TEST(DebugComSize, IsWhatRCxShowsAndWhatHAddsTo) {
    auto cx = Rows(kChapter6, [](const std::string& r) { return quotes::CxValue(r).has_value(); });
    ASSERT_EQ(cx.size(), 1u);
    unsigned size = *quotes::CxValue(RowAt(cx[0]));
    EXPECT_EQ(DebugCom().size(), size) << Describe(cx[0]);
    EXPECT_EQ(debug_com::kFileSize, size);

    // "H 3DFA 0100" and its "3EFA  3CFA": the last address and the length
    // less 0100.
    auto h = Rows(kChapter6, [](const std::string& r) { return StartsWith(r, "H "); });
    ASSERT_EQ(h.size(), 1u);
    std::vector<std::string> w = Words(RowAt(h[0]));
    ASSERT_GE(w.size(), 3u) << Describe(h[0]);
    EXPECT_EQ(ParseHex(w[1]), size) << Describe(h[0]);
    auto plus = ParseHex(w[2]);
    ASSERT_TRUE(plus.has_value()) << Describe(h[0]);
    std::vector<std::string> result = Words(RowAt(Next(h[0])));
    ASSERT_GE(result.size(), 2u) << Describe(Next(h[0]));
    EXPECT_EQ(ParseHex(result[0]), size + *plus) << Describe(Next(h[0]));
    EXPECT_EQ(ParseHex(result[1]), size - *plus) << Describe(Next(h[0]));
}

// S start L length "text": every place the text starts, over the file loaded
// behind its prefix at 115E (the search runs on past the file's end, into
// memory DOS left as zeros).
TEST(DebugComSearch, FindsTheMessageOnceWhereTheChapterShows) {
    auto s = Rows(kChapter6, [](const std::string& r) { return StartsWith(r, "S ") && r.find('"') != std::string::npos; });
    ASSERT_EQ(s.size(), 1u);
    std::string command = RowAt(s[0]);
    std::vector<std::string> w = Words(command);
    ASSERT_GE(w.size(), 5u) << Describe(s[0]);
    ASSERT_EQ(w[2], "L") << Describe(s[0]);
    auto start = ParseHex(w[1]), length = ParseHex(w[3]);
    ASSERT_TRUE(start && length) << Describe(s[0]);
    std::size_t open = command.find('"'), close = command.find('"', open + 1);
    ASSERT_NE(close, std::string::npos) << Describe(s[0]);
    std::string text = command.substr(open + 1, close - open - 1);
    EXPECT_EQ(text, "^ Error");

    auto result = quotes::ResultAddress(RowAt(Next(s[0])));
    ASSERT_TRUE(result.has_value()) << Describe(Next(s[0]));
    dos::Memory memory = dos::LoadForDebugger(DebugCom(), result->segment);
    std::vector<unsigned> hits;
    for (unsigned at = *start; at + text.size() <= *start + *length; ++at) {
        bool match = true;
        for (std::size_t i = 0; i < text.size() && match; ++i) {
            match = memory.At(result->segment, at + static_cast<unsigned>(i)) == static_cast<std::uint8_t>(text[i]);
        }
        if (match) hits.push_back(at);
    }
    EXPECT_EQ(hits, std::vector<unsigned>{result->offset}) << Describe(Next(s[0]));
    EXPECT_EQ(result->offset, debug_com::kError.at);
}

// Every dump row of chapter 6 (pages 3 and 6): its sixteen bytes, and its
// text column as D derives it from them.
TEST(DebugComDump, RowsOfChapterSixAreTheFilesBytes) {
    auto rows = Rows(kChapter6, [](const std::string& r) { return ParseDump(r).has_value(); });
    ASSERT_EQ(rows.size(), 12u);  // eight on page 3, four on page 6
    for (const Where& at : rows) {
        std::string line = RowAt(at);
        auto dump = ParseDump(line);
        std::string text;
        for (unsigned i = 0; i < 16; ++i) {
            EXPECT_EQ(dump->bytes[i], Loaded(dump->at.offset + i)) << Describe(at) << ", byte " << i;
            text += Shown(dump->bytes[i]);
        }
        EXPECT_EQ(line.substr(line.size() - 16), text) << Describe(at);
    }
}

// E 3840 in chapters 6 and 7: the old bytes are the file's, and the byte
// that becomes 07 is the space of "^ Error" in the message table.
TEST(DebugComEntry, ShowsTheOldBytesAndPatchesTheMessagesSpace) {
    std::vector<Where> rows = Rows(kChapter6, [](const std::string& r) { return StartsWith(r, "115E:3840 ") && ParseEntry(r); });
    for (const Where& at : Rows(kChapter7, [](const std::string& r) { return StartsWith(r, "115E:3840 ") && ParseEntry(r); })) {
        rows.push_back(at);
    }
    ASSERT_EQ(rows.size(), 2u);
    bool patched = false;
    for (const Where& at : rows) {
        auto entry = ParseEntry(RowAt(at));
        for (std::size_t i = 0; i < entry->bytes.size(); ++i) {
            unsigned offset = entry->at.offset + static_cast<unsigned>(i);
            EXPECT_EQ(entry->bytes[i].old, Loaded(offset)) << Describe(at) << ", byte " << i;
            if (entry->bytes[i].typed) {
                EXPECT_EQ(*entry->bytes[i].typed, 0x07) << Describe(at);
                EXPECT_EQ(offset, debug_com::kError.at + 1u) << Describe(at);
                patched = true;
            }
        }
    }
    EXPECT_TRUE(patched);
}

// ---------------------------------------------------------------------------
// Chapter 10: C0100L5 0110, and D 180 before and after M.

TEST(DebugComCompare, DifferencesAreTheFilesBytes) {
    // "1149:0100  BC    33    1149:0110": the chapter shows the segment of a
    // data file; the offsets are those of the file loaded at 0100.
    auto rows = Rows(kChapter10, [](const std::string& r) {
        std::vector<std::string> w = Words(r);
        return w.size() == 4 && ParseAddress(w[0]) && ParseAddress(w[3]) && w[1].size() == 2 && w[2].size() == 2;
    });
    ASSERT_EQ(rows.size(), 5u);
    for (const Where& at : rows) {
        std::vector<std::string> w = Words(RowAt(at));
        Address first = *ParseAddress(w[0]), second = *ParseAddress(w[3]);
        EXPECT_EQ(ParseHex(w[1]), Loaded(first.offset)) << Describe(at);
        EXPECT_EQ(ParseHex(w[2]), Loaded(second.offset)) << Describe(at);
        EXPECT_NE(Loaded(first.offset), Loaded(second.offset)) << Describe(at);
    }
    // C lists every difference: the five bytes compared all differ.
    for (unsigned i = 0; i < 5; ++i) EXPECT_NE(Loaded(0x100 + i), Loaded(0x110 + i));
}

// The rows of a dump exactly as D writes them from the memory.
void ExpectDumpRows(const std::vector<Where>& rows, const debugger_output::Memory& memory) {
    for (const Where& at : rows) {
        auto dump = ParseDump(RowAt(at));
        ASSERT_TRUE(dump.has_value()) << Describe(at);
        EXPECT_EQ(RowAt(at), DumpLine(dump->at, debugger_output::Bytes(memory, dump->at.offset))) << Describe(at);
    }
}

debugger_output::Memory LoadedRange(unsigned from, unsigned to) {
    debugger_output::Memory memory;
    for (unsigned at = from; at < to; ++at) memory[at] = Loaded(at);
    return memory;
}

TEST(DebugComDump, AtOneEightyBeforeAndAfterTheMove) {
    debugger_output::Memory memory = LoadedRange(0x180, 0x200);
    auto dumpRow = [](const std::string& r) { return StartsWith(r, "115E:01") && ParseDump(r).has_value(); };
    auto before = Rows(kChapter10, dumpRow, 4);
    ASSERT_EQ(before.size(), 8u);
    ExpectDumpRows(before, memory);

    auto move = Rows(kChapter10, [](const std::string& r) { return StartsWith(r, "-M"); });
    ASSERT_EQ(move.size(), 1u);
    ASSERT_TRUE(debugger_output::Move(memory, RowAt(move[0]))) << Describe(move[0]);
    auto after = Rows(kChapter10, dumpRow, move[0].page);
    ASSERT_EQ(after.size(), 8u);
    ExpectDumpRows(after, memory);
}

// Chapter 9: D 0200 of DEBUG.COM, then the two F commands.
TEST(DebugComDump, AtTwoHundredBeforeAndAfterTheFills) {
    debugger_output::Memory memory = LoadedRange(0x200, 0x240);
    auto dumpRow = [](const std::string& r) { return StartsWith(r, "115E:02") && ParseDump(r).has_value(); };
    std::vector<Where> rows = Rows(kChapter9, dumpRow);
    auto fills = Rows(kChapter9, [](const std::string& r) { return StartsWith(r, "F 02"); });
    ASSERT_EQ(rows.size(), 12u);
    ASSERT_EQ(fills.size(), 2u);
    for (std::size_t group = 0; group < 3; ++group) {
        SCOPED_TRACE("dump " + std::to_string(group + 1));
        if (group > 0) {
            ASSERT_TRUE(debugger_output::Fill(memory, RowAt(fills[group - 1]))) << Describe(fills[group - 1]);
        }
        ExpectDumpRows(std::vector<Where>(rows.begin() + static_cast<long>(4 * group),
                                          rows.begin() + static_cast<long>(4 * group + 4)),
                       memory);
    }
}

// ---------------------------------------------------------------------------
// The messages the practice debugger takes from the file.

TEST(DebugComMessages, StandWhereTheTableSaysEachEndingWithItsZero) {
    const dos::Bytes& file = DebugCom();
    std::size_t lastEnd = 0;
    for (const debug_com::Message& m : debug_com::kMessages) {
        SCOPED_TRACE(std::string(m.text));
        std::size_t at = debug_com::FileOffset(m.at);
        ASSERT_LE(at + m.text.size() + 1, file.size());
        EXPECT_EQ(std::string(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + m.text.size())),
                  m.text);
        EXPECT_EQ(file[at + m.text.size()], 0x00);
        EXPECT_LE(m.text.size(), debug_com::kMaxMessage);
        EXPECT_GE(at, lastEnd);  // in order, none inside another
        lastEnd = at + m.text.size() + 1;
    }
    // The one "^ Error" of the file is the message's.
    std::string all(file.begin(), file.end());
    EXPECT_EQ(all.find("^ Error"), debug_com::FileOffset(debug_com::kError.at));
    EXPECT_EQ(all.find("^ Error", debug_com::FileOffset(debug_com::kError.at) + 1), std::string::npos);
}

// What the debugger writes for a message: the file's bytes as they are now,
// so that chapter 6's patch puts a beep in "^ Error"; the built text when the
// file is missing, cut short, or its message runs on without a 00.
TEST(DebugComMessages, ComeFromTheFileAsPatched) {
    dos::Bytes file = DebugCom();
    for (const debug_com::Message& m : debug_com::kMessages) EXPECT_EQ(debug_com::MessageFrom(file, m), m.text);
    file.at(debug_com::FileOffset(debug_com::kError.at) + 1) = 0x07;
    EXPECT_EQ(debug_com::MessageFrom(file, debug_com::kError), "^\aError");
    EXPECT_EQ(debug_com::MessageFrom(file, debug_com::kWriting), "Writing ");

    EXPECT_EQ(debug_com::MessageFrom({}, debug_com::kError), "^ Error");
    dos::Bytes cut(file.begin(), file.begin() + static_cast<long>(debug_com::FileOffset(debug_com::kError.at) + 3));
    EXPECT_EQ(debug_com::MessageFrom(cut, debug_com::kError), "^ Error");
    dos::Bytes runOn = DebugCom();
    std::fill(runOn.begin() + static_cast<long>(debug_com::FileOffset(debug_com::kTerminated.at)), runOn.end(), 'x');
    EXPECT_EQ(debug_com::MessageFrom(runOn, debug_com::kTerminated), debug_com::kTerminated.text);

    EXPECT_FALSE(debug_com::EndsLine(debug_com::kError));
    EXPECT_FALSE(debug_com::EndsLine(debug_com::kWriting));
    EXPECT_TRUE(debug_com::EndsLine(debug_com::kBytes));
    EXPECT_TRUE(debug_com::EndsLine(debug_com::kTerminated));
}

// The messages chapter 6's dump shows are those of the table: the dump, read
// as the debugger reads a message, gives each message's text.
TEST(DebugComMessages, AreTheOnesChapterSixDumps) {
    auto rows = Rows(kChapter6, [](const std::string& r) { return ParseDump(r).has_value(); }, 3);
    ASSERT_EQ(rows.size(), 8u);
    debugger_output::Memory dumped;
    for (const Where& at : rows) debugger_output::Load(dumped, *ParseDump(RowAt(at)));
    int inDump = 0;
    for (const debug_com::Message& m : debug_com::kMessages) {
        if (!dumped.count(m.at)) continue;
        std::string text;
        for (unsigned at = m.at; dumped.count(at) && dumped.at(at) != 0; ++at) text += static_cast<char>(dumped.at(at));
        EXPECT_TRUE(m.text.substr(0, text.size()) == text) << m.text;
        ++inDump;
    }
    EXPECT_EQ(inDump, 8);
}

// ---------------------------------------------------------------------------
// A fresh debugger's memory: the E rows of the chapters that start the
// debugger without a file show the old bytes of the block the table names,
// and so do the listings at 0102 of chapters 1, 3 and 4. (Chapter 5's rows
// show CD20 at 0102 instead: those differ from the other chapters.)

TEST(DebugComFreshMemory, HoldsTheOldBytesTheChaptersShow) {
    const dos::Bytes& file = DebugCom();
    ASSERT_LE(debug_com::FileOffset(debug_com::kFreshAt) + debug_com::kFreshSize, file.size());
    auto fresh = [&](unsigned offset) {
        return file.at(debug_com::FileOffset(debug_com::kFreshAt) + (offset - debug_com::kFreshStart));
    };
    int checked = 0;
    for (const Chapter& chapter : {kChapter1, kChapter3, kChapter4, kChapter5, kChapter11}) {
        for (const Where& at : Rows(chapter, [](const std::string& r) {
                 auto entry = ParseEntry(r);
                 return StartsWith(r, "1149:0") && entry && !entry->bytes.empty();
             })) {
            auto entry = ParseEntry(RowAt(at));
            for (std::size_t i = 0; i < entry->bytes.size(); ++i) {
                EXPECT_EQ(entry->bytes[i].old, fresh(entry->at.offset + static_cast<unsigned>(i)))
                    << Describe(at) << ", byte " << i;
            }
            ++checked;
        }
    }
    EXPECT_GE(checked, 8);
    int listed = 0;
    for (const Chapter& chapter : {kChapter1, kChapter3, kChapter4}) {
        for (const Where& at : Rows(chapter, [](const std::string& r) { return StartsWith(r, "1149:01") && ParseListed(r).has_value(); })) {
            auto row = ParseListed(RowAt(at));
            if (row->at.offset != 0x0102 && !(row->at.offset == 0x0100 && row->text.rfind("MOV SP", 0) == 0)) continue;
            for (std::size_t i = 0; i < row->bytes.size(); ++i) {
                EXPECT_EQ(row->bytes[i], fresh(row->at.offset + static_cast<unsigned>(i))) << Describe(at);
            }
            ++listed;
        }
    }
    EXPECT_GE(listed, 4);
    // The file itself starts with the same bytes, so a learner who loads
    // DEBUG.COM sees at 0100 what a fresh debugger shows there.
    for (unsigned at = 0x100; at < 0x105; ++at) EXPECT_EQ(fresh(at), Loaded(at));
}

}  // namespace
