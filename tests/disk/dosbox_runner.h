// DOSBox as a black box to compare against: a program run in a DOSBox of
// its own, without a display, started by our CHECK.COM, which reads the text
// screen and the cursor the moment the program ends and writes them to a
// report with the program's exit code. And the chapters' patches, made in
// the file at the place the chapter's row names.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "chapters/scripts.h"
#include "tests/disk/chapter_quotes.h"
#include "tests/disk/dos_memory.h"

namespace dosbox {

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

inline constexpr const char* kConfig =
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

inline void WriteFile(const std::filesystem::path& path, const dos::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the program, named name, in a DOSBox of its own: a fresh folder as
// drive C: and as HOME, no display, no sound, no input, and a time limit.
// With `clearFirst` the screen is cleared (CLS, attribute 07) before CHECK
// starts, so that what the program leaves can be compared with another PC's.
inline std::optional<Report> RunUnderDosBox(const std::string& name, const dos::Bytes& program, std::string* log,
                                            bool clearFirst = false) {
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
                          dir + "\"' -c 'c:' " + (clearFirst ? "-c 'cls' " : "") + "-c 'CHECK " + name +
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

inline Where Chapter7(int page, int row) { return {&chapter07Script(), "chapter 7", page, row}; }
inline Where Chapter9(int page, int row) { return {&chapter09Script(), "chapter 9", page, row}; }

inline dos::Bytes Patched(dos::Bytes file, const std::vector<Patch>& patches) {
    for (const Patch& patch : patches) {
        auto at = quotes::ResultAddress(RowAt(patch.row));
        if (!at) throw std::runtime_error("no address in " + Describe(patch.row));
        std::size_t offset = dos::FileOffset(file, at->offset);
        for (std::size_t i = 0; i < patch.bytes.size(); ++i) file.at(offset + i) = patch.bytes[i];
    }
    return file;
}

}  // namespace dosbox
