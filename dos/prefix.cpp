// The program prefix: the 256 bytes before a program that DOS fills in for
// it (INT 20h, the end of its memory, the far call to DOS, the vectors it
// restores, its parent, the handle table it inherits, the environment, the
// FCBs and the command tail).
#include <algorithm>

#include "dos/dos.h"
#include "dos/dos_internal.h"
#include "dos/upper.h"

using namespace dos_internal;

namespace {

// A name of the command tail as an FCB's drive and eleven characters.
void ParseFcb(Memory& m, std::uint16_t segment, std::uint16_t at, std::string_view word) {
    m.Write8(segment, at, 0);
    for (std::uint16_t i = 1; i <= 11; ++i) m.Write8(segment, W(at + i), ' ');
    std::string w = Upper(word);
    if (w.size() >= 2 && w[1] == ':' && w[0] >= 'A' && w[0] <= 'Z') {
        m.Write8(segment, at, B(w[0] - 'A' + 1));
        w = w.substr(2);
    }
    std::size_t dot = w.find('.');
    std::string name = w.substr(0, dot), ext = dot == std::string::npos ? "" : w.substr(dot + 1);
    auto fill = [&](const std::string& part, std::uint16_t from, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) {
            char c = i < part.size() ? part[i] : ' ';
            if (i < part.size() && part[i] == '*') {
                for (std::size_t j = i; j < width; ++j) m.Write8(segment, W(from + j), '?');
                return;
            }
            m.Write8(segment, W(from + i), static_cast<std::uint8_t>(c));
        }
    };
    fill(name, W(at + 1), 8);
    fill(ext, W(at + 9), 3);
}

std::vector<std::string> Words(std::string_view tail) {
    std::vector<std::string> words;
    std::string word;
    for (char c : tail) {
        if (c == ' ' || c == '\t' || c == ',' || c == ';' || c == '=') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

}  // namespace

void Dos::BuildPrefix(std::uint16_t prefix, std::uint16_t end, std::string_view tail,
                      std::optional<std::uint16_t> environment) {
    Memory& m = pc_.memory;
    for (std::uint16_t i = 0; i < 0x100; ++i) m.Write8(prefix, i, 0);
    m.Write8(prefix, 0, 0xCD);
    m.Write8(prefix, 1, 0x20);
    m.Write16(prefix, 2, end);
    if (!environment) {
        WriteTail(prefix, tail);
        return;
    }
    const std::uint8_t dosCall[] = {0x9A, 0xF0, 0xFE, 0x1D, 0xF0};
    for (std::uint16_t i = 0; i < 5; ++i) m.Write8(prefix, W(5 + i), dosCall[i]);
    for (std::uint16_t n = 0; n < 3; ++n) {  // INT 22h, 23h, 24h as they stand
        m.Write16(prefix, W(0x0A + n * 4), m.Read16(0, W((0x22 + n) * 4)));
        m.Write16(prefix, W(0x0C + n * 4), m.Read16(0, W((0x22 + n) * 4 + 2)));
    }
    std::uint16_t parent = CurrentPrefix();
    m.Write16(prefix, 0x16, parent);
    // The parent's handles, inherited.
    for (std::uint16_t i = 0; i < kHandles; ++i) {
        std::uint8_t index = m.Read8(parent, W(kHandleTable + i));
        if (index != kNoFile && index < files_.size() && files_[index].references > 0) {
            ++files_[index].references;
        } else {
            index = kNoFile;
        }
        m.Write8(prefix, W(kHandleTable + i), index);
    }
    m.Write16(prefix, 0x2C, *environment);
    m.Write16(prefix, 0x32, kHandles);
    m.Write16(prefix, 0x34, kHandleTable);
    m.Write16(prefix, 0x36, prefix);
    m.Write16(prefix, 0x38, 0xFFFF);
    m.Write16(prefix, 0x3A, 0xFFFF);
    m.Write8(prefix, 0x50, 0xCD);
    m.Write8(prefix, 0x51, 0x21);
    m.Write8(prefix, 0x52, 0xCB);
    SetCommandTail(prefix, tail);
}

void Dos::SetCommandTail(std::uint16_t prefix, std::string_view tail) {
    Memory& m = pc_.memory;
    std::vector<std::string> words = Words(tail);
    ParseFcb(m, prefix, 0x5C, words.size() > 0 ? words[0] : "");
    ParseFcb(m, prefix, 0x6C, words.size() > 1 ? words[1] : "");
    WriteTail(prefix, tail);
}

void Dos::WriteTail(std::uint16_t prefix, std::string_view tail) {
    Memory& m = pc_.memory;
    std::size_t length = std::min<std::size_t>(tail.size(), 126);
    m.Write8(prefix, 0x80, B(length));
    for (std::size_t i = 0; i < length; ++i) m.Write8(prefix, W(0x81 + i), static_cast<std::uint8_t>(tail[i]));
    m.Write8(prefix, W(0x81 + length), 0x0D);
}
