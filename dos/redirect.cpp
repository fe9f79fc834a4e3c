// The command interpreter's standard input and output on a file of the
// drive or a device: what "<", ">", ">>" and "|" at the prompt do. The
// interpreter's handle 0 or 1 is pointed at the file; the programs it starts
// inherit its handles, and DOS's character output (02h, 09h, ...) follows
// handle 1 wherever it points.
#include "dos/dos.h"

#include <algorithm>

#include "dos/dos_internal.h"

using namespace dos_internal;

bool Dos::RedirectStandard(int handle, std::string_view dosName, bool append) {
    if (handle != 0 && handle != 1) return false;
    Memory& m = pc_.memory;
    auto entry = static_cast<std::uint16_t>(kHandleTable + handle);
    std::uint8_t previous = m.Read8(kShellPrefix, entry);
    OpenFile file;
    file.mode = handle == 0 ? 0 : 1;
    std::string text(dosName);
    if (Drive::IsDevice(text)) {
        std::string upper = text;
        for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        file.kind = upper.find("CON") != std::string::npos   ? OpenFile::Console
                    : upper.find("AUX") != std::string::npos ? OpenFile::Aux
                    : upper.find("NUL") != std::string::npos ? OpenFile::Null
                                                             : OpenFile::Printer;
    } else {
        auto path = FullPath(text);
        if (!path || path->empty()) return false;
        file.kind = OpenFile::File;
        file.name = *path;
        auto bytes = ReadPath(*path);
        if (handle == 0) {
            if (!bytes) return false;
            file.bytes = std::move(*bytes);
        } else {
            if (append && bytes) {
                file.bytes = std::move(*bytes);
                // A text file's end mark is written over, as DOS appends.
                if (!file.bytes.empty() && file.bytes.back() == 0x1A) file.bytes.pop_back();
                file.position = static_cast<std::uint32_t>(file.bytes.size());
            }
            // Made (or emptied) now, as DOS makes it before the command runs.
            if (!WritePath(*path, file.bytes)) return false;
        }
    }
    int slot = OpenSlot();
    if (slot < 0) return false;
    file.references = 1;
    files_[static_cast<std::size_t>(slot)] = std::move(file);
    m.Write8(kShellPrefix, entry, static_cast<std::uint8_t>(slot));
    savedStandard_.emplace_back(handle, previous);
    return true;
}

void Dos::RestoreStandard(int handle) {
    auto saved = std::find_if(savedStandard_.rbegin(), savedStandard_.rend(),
                              [&](const auto& s) { return s.first == handle; });
    if (saved == savedStandard_.rend()) return;
    Memory& m = pc_.memory;
    auto entry = static_cast<std::uint16_t>(kHandleTable + handle);
    std::uint8_t index = m.Read8(kShellPrefix, entry);
    if (index < files_.size() && files_[index].references > 0) {
        OpenFile& file = files_[index];
        Flush(file);
        if (--file.references == 0) file = OpenFile{};
    }
    m.Write8(kShellPrefix, entry, saved->second);
    savedStandard_.erase(std::next(saved).base());
}

bool Dos::OutputRedirected() {
    OpenFile* out = FileOf(1);
    return out && out->kind != OpenFile::Console;
}

void Dos::ShellOutput(std::string_view text) {
    for (char c : text) Output(static_cast<std::uint8_t>(c));
}

void Dos::PutByte(OpenFile& file, std::uint8_t c) {
    switch (file.kind) {
        case OpenFile::Console: Screen(c); break;
        case OpenFile::Printer: pc_.PrintByte(c); break;
        case OpenFile::File:
            if (file.mode == 0 || file.position >= Drive::kMaxFileSize) break;
            if (file.bytes.size() <= file.position) file.bytes.resize(file.position + 1u, 0);
            file.bytes[file.position++] = c;
            file.dirty = true;
            break;
        default: break;
    }
}

// Character input from a file: the next byte, and at the end of the file
// 1Ah, the end mark of a DOS text file. Echoes go to standard output.
bool Dos::StandardInputService(std::uint8_t function) {
    Registers& r = pc_.cpu.regs;
    bool character = function == 0x01 || function == 0x07 || function == 0x08 || (function == 0x06 && r.dl() == 0xFF);
    if (!character && function != 0x0A && function != 0x0B) return false;
    OpenFile* in = FileOf(0);
    if (!in || in->kind != OpenFile::File) return false;
    auto left = [&] { return in->position < in->bytes.size(); };
    auto next = [&]() -> std::uint8_t { return left() ? in->bytes[in->position++] : 0x1A; };
    Memory& m = pc_.memory;
    switch (function) {
        case 0x0B: r.set_al(left() ? 0xFF : 0x00); break;
        case 0x06:
            pc_.SetCallerFlag(flag::ZF, !left());
            r.set_al(left() ? next() : 0x00);
            break;
        case 0x0A: {
            // A line up to its CR (a LF after it is dropped), at most the
            // buffer's size less one; the line and its CR echoed.
            std::uint8_t max = m.Read8(r.ds, r.dx);
            if (max == 0) break;
            std::uint8_t count = 0;
            while (left()) {
                std::uint8_t c = next();
                if (c == '\r') {
                    if (left() && in->bytes[in->position] == '\n') ++in->position;
                    break;
                }
                if (c == '\n') continue;
                if (count + 1 >= max) continue;  // no room: as DOS, the rest is dropped
                m.Write8(r.ds, static_cast<std::uint16_t>(r.dx + 2 + count++), c);
                Output(c);
            }
            m.Write8(r.ds, static_cast<std::uint16_t>(r.dx + 1), count);
            m.Write8(r.ds, static_cast<std::uint16_t>(r.dx + 2 + count), '\r');
            Output('\r');
            break;
        }
        default: {
            std::uint8_t c = next();
            r.set_al(c);
            if (function == 0x01) Output(c);
            break;
        }
    }
    return true;
}
