// The file control block calls of INT 21h: 0Fh-17h, 21h-24h, 27h, 28h and
// 29h, over the files of the current folder of drive A:.
//
// An FCB: the drive at 00h (0 the current one, 1 A:), the name in eight
// places and the extension in three at 01h, the current block at 0Ch, the
// record size at 0Eh, the file size at 10h, its date and time at 14h and
// 16h, reserved bytes at 18h, the record in the block at 20h and the random
// record at 21h. An extended FCB puts FFh, five reserved bytes and an
// attribute before it. A call that fails answers AL=FFh, as DOS does (the
// carry says nothing for these calls); a read or write answers 00h, 01h at
// the end of the file (or a full disk) and 03h for a part record.
//
// An opened file is held here, keyed by where its FCB lies in memory, with
// a mark in the FCB's reserved bytes; its bytes go to the drive when the
// FCB is closed, as DOS writes a file's size only then.
#include <algorithm>
#include <cstring>

#include "dos/dos.h"
#include "dos/dos_internal.h"

using namespace dos_internal;

namespace {

constexpr std::uint8_t kFail = 0xFF;
constexpr std::uint8_t kMark[2] = {'P', 'C'};  // at 18h of an FCB opened here
constexpr std::size_t kMaxFcbFiles = 16;

// The FCB's eleven places as a DOS name ("MIRKA.COM"), or a pattern with
// '?' left in.
std::string FcbName(const Memory& m, std::uint16_t seg, std::uint16_t fcb, std::uint16_t at = 1) {
    std::string base, ext;
    for (std::uint16_t i = 0; i < 8; ++i) base += static_cast<char>(m.Read8(seg, W(fcb + at + i)));
    for (std::uint16_t i = 0; i < 3; ++i) ext += static_cast<char>(m.Read8(seg, W(fcb + at + 8 + i)));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    while (!ext.empty() && ext.back() == ' ') ext.pop_back();
    return ext.empty() ? base : base + "." + ext;
}

// "MIRKA.COM" in eleven places.
std::string Padded(const std::string& name) {
    std::string out(11, ' ');
    std::size_t dot = name.find('.');
    std::string base = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    std::copy(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(base.size(), 8)), out.begin());
    std::copy(ext.begin(), ext.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(ext.size(), 3)), out.begin() + 8);
    return out;
}

bool Separator(char c) { return std::strchr(":.;,=+ \t", c) != nullptr && c != 0; }
bool Terminator(char c) {
    return static_cast<unsigned char>(c) < 0x21 || std::strchr(":.;,=+/\"[]<>|", c) != nullptr;
}

}  // namespace

std::uint32_t Dos::FcbKey(std::uint16_t seg, std::uint16_t fcb) { return Memory::Physical(seg, fcb); }

bool Dos::FcbService(std::uint8_t function) {
    Registers& r = pc_.cpu.regs;
    Memory& m = pc_.memory;
    if (function == 0x29) {
        ParseNameService();
        return true;
    }
    bool known = (function >= 0x0F && function <= 0x17) || (function >= 0x21 && function <= 0x24) ||
                 function == 0x27 || function == 0x28;
    if (!known) return false;
    std::uint16_t seg = r.ds, fcb = r.dx;
    std::uint8_t attribute = 0;
    bool extended = m.Read8(seg, fcb) == 0xFF;
    if (extended) {
        attribute = m.Read8(seg, W(fcb + 6));
        fcb = W(fcb + 7);
    }
    auto fail = [&] { r.set_al(kFail); };
    std::uint8_t drive = m.Read8(seg, fcb);
    if (drive > 1) return fail(), true;
    Process* process = processes_.empty() ? nullptr : &processes_.back();
    std::uint16_t dtaSeg = process ? process->dtaSegment : kShellPrefix;
    std::uint16_t dta = process ? process->dtaOffset : 0x80;
    std::string name = FcbName(m, seg, fcb);
    auto folder = ResolvePath(".");
    std::string folderPath = CurrentFolder();
    auto pathOf = [&](const std::string& file) { return folderPath.empty() ? file : folderPath + "\\" + file; };

    // The file an FCB opened here, or nullptr.
    auto opened = [&]() -> OpenFile* {
        if (m.Read8(seg, W(fcb + 0x18)) != kMark[0] || m.Read8(seg, W(fcb + 0x19)) != kMark[1]) return nullptr;
        auto it = fcbFiles_.find(FcbKey(seg, fcb));
        return it == fcbFiles_.end() ? nullptr : &it->second;
    };
    auto recordSize = [&] {
        std::uint16_t size = m.Read16(seg, W(fcb + 0x0E));
        return size == 0 ? std::uint16_t{0x80} : size;
    };
    auto randomRecord = [&] {
        std::uint32_t value = m.Read16(seg, W(fcb + 0x21)) | static_cast<std::uint32_t>(m.Read8(seg, W(fcb + 0x23))) << 16;
        if (recordSize() < 64) value |= static_cast<std::uint32_t>(m.Read8(seg, W(fcb + 0x24))) << 24;
        return value;
    };
    auto setRandom = [&](std::uint32_t value) {
        m.Write16(seg, W(fcb + 0x21), W(value));
        m.Write8(seg, W(fcb + 0x23), static_cast<std::uint8_t>(value >> 16));
        if (recordSize() < 64) m.Write8(seg, W(fcb + 0x24), static_cast<std::uint8_t>(value >> 24));
    };
    auto sequential = [&] { return static_cast<std::uint32_t>(m.Read16(seg, W(fcb + 0x0C))) * 128u + m.Read8(seg, W(fcb + 0x20)); };
    auto setSequential = [&](std::uint32_t record) {
        m.Write16(seg, W(fcb + 0x0C), W(record / 128));
        m.Write8(seg, W(fcb + 0x20), static_cast<std::uint8_t>(record % 128));
    };
    auto setSize = [&](const OpenFile& file) {
        auto size = static_cast<std::uint32_t>(file.bytes.size());
        m.Write16(seg, W(fcb + 0x10), W(size));
        m.Write16(seg, W(fcb + 0x12), W(size >> 16));
    };
    // One record from the file into the DTA: 0 whole, 1 none (the end), 3 a
    // part, the rest zeros.
    auto readRecord = [&](OpenFile& file, std::uint32_t record, std::uint16_t into) -> std::uint8_t {
        std::uint16_t size = recordSize();
        std::uint64_t start = static_cast<std::uint64_t>(record) * size;
        if (start >= file.bytes.size()) return 1;
        std::size_t have = static_cast<std::size_t>(std::min<std::uint64_t>(size, file.bytes.size() - start));
        for (std::uint16_t i = 0; i < size; ++i)
            m.Write8(dtaSeg, W(into + i), i < have ? file.bytes[static_cast<std::size_t>(start) + i] : 0);
        return have == size ? 0 : 3;
    };
    auto writeRecord = [&](OpenFile& file, std::uint32_t record, std::uint16_t from) -> std::uint8_t {
        std::uint16_t size = recordSize();
        std::uint64_t start = static_cast<std::uint64_t>(record) * size;
        if (start + size > Drive::kMaxFileSize) return 1;  // the disk is full
        if (file.bytes.size() < start + size) file.bytes.resize(static_cast<std::size_t>(start + size), 0);
        for (std::uint16_t i = 0; i < size; ++i) file.bytes[static_cast<std::size_t>(start) + i] = m.Read8(dtaSeg, W(from + i));
        file.dirty = true;
        setSize(file);
        return 0;
    };
    // Opens (or makes) the file: the FCB filled in as DOS fills it.
    auto open = [&](bool create) {
        if (name.empty() || name.find('?') != std::string::npos || !Drive::Canonical(name) || !folder) return fail();
        std::string path = pathOf(*Drive::Canonical(name));
        OpenFile file;
        file.kind = OpenFile::File;
        file.name = path;
        if (create) {
            if (!WritePath(path, {})) return fail();
        } else {
            auto bytes = ReadPath(path);
            if (!bytes) return fail();
            file.bytes = std::move(*bytes);
        }
        if (fcbFiles_.size() >= kMaxFcbFiles && !fcbFiles_.count(FcbKey(seg, fcb))) fcbFiles_.erase(fcbFiles_.begin());
        m.Write8(seg, fcb, 1);
        m.Write16(seg, W(fcb + 0x0C), 0);
        m.Write16(seg, W(fcb + 0x0E), 0x80);
        setSize(file);
        std::time_t when = std::time(nullptr);
        if (auto e = EntryOfPath(path)) when = e->time;
        std::tm t = LocalTime(when);
        m.Write16(seg, W(fcb + 0x14), DosDate(t));
        m.Write16(seg, W(fcb + 0x16), DosTime(t));
        m.Write8(seg, W(fcb + 0x18), kMark[0]);
        m.Write8(seg, W(fcb + 0x19), kMark[1]);
        fcbFiles_[FcbKey(seg, fcb)] = std::move(file);
        r.set_al(0);
    };
    // The files of the current folder that the FCB's name matches.
    auto matching = [&]() {
        std::vector<Drive::Entry> entries;
        auto pattern = Drive::Pattern(name.empty() ? "????????.???" : name);
        std::optional<Drive> at = folder ? OpenFolder(*folder) : std::nullopt;
        if (!at || !pattern) return entries;
        // The FCB's places, '?' as they are, against each name.
        for (const Drive::Entry& e : at->List()) {
            std::string padded = Padded(e.name);
            bool match = true;
            for (std::size_t i = 0; i < 11 && match; ++i) {
                char w = static_cast<char>(m.Read8(seg, W(fcb + 1 + i)));
                if (w >= 'a' && w <= 'z') w = static_cast<char>(w - 32);
                match = w == '?' || w == padded[i];
            }
            if (match) entries.push_back(e);
        }
        return entries;
    };

    switch (function) {
        case 0x0F: open(false); break;
        case 0x16: open(true); break;
        case 0x10: {
            OpenFile* file = opened();
            if (!file) return fail(), true;
            bool ok = Flush(*file);
            fcbFiles_.erase(FcbKey(seg, fcb));
            m.Write8(seg, W(fcb + 0x18), 0);
            r.set_al(ok ? 0 : kFail);
            break;
        }
        case 0x11:
        case 0x12: {
            if (function == 0x11) {
                fcbSearch_.clear();
                for (std::size_t i = 0; i < 11; ++i) fcbSearch_ += static_cast<char>(m.Read8(seg, W(fcb + 1 + i)));
                fcbSearchIndex_ = 0;
                fcbSearchFolder_ = folderPath;
                fcbSearchExtended_ = extended;
                fcbSearchAttribute_ = attribute;
            }
            if (fcbSearch_.size() != 11) return fail(), true;
            // The pattern of the first call, in the folder it was made in.
            std::vector<std::string> names;
            for (std::size_t at = 0; !fcbSearchFolder_.empty() && at <= fcbSearchFolder_.size();) {
                std::size_t end = std::min(fcbSearchFolder_.find('\\', at), fcbSearchFolder_.size());
                names.push_back(fcbSearchFolder_.substr(at, end - at));
                at = end + 1;
            }
            auto at = OpenFolder(names);
            std::vector<Drive::Entry> found;
            if (at) {
                for (const Drive::Entry& e : at->List()) {
                    std::string padded = Padded(e.name);
                    bool match = true;
                    for (std::size_t i = 0; i < 11 && match; ++i) {
                        char w = fcbSearch_[i];
                        if (w >= 'a' && w <= 'z') w = static_cast<char>(w - 32);
                        match = w == '?' || w == padded[i];
                    }
                    if (match) found.push_back(e);
                }
            }
            if (fcbSearchIndex_ >= found.size()) return fail(), true;
            const Drive::Entry& e = found[fcbSearchIndex_++];
            // An unopened FCB of the file found, at the DTA; extended when
            // the search's FCB was.
            std::uint16_t out = dta;
            if (fcbSearchExtended_) {
                m.Write8(dtaSeg, out, 0xFF);
                for (std::uint16_t i = 1; i < 6; ++i) m.Write8(dtaSeg, W(out + i), 0);
                m.Write8(dtaSeg, W(out + 6), fcbSearchAttribute_);
                out = W(out + 7);
            }
            m.Write8(dtaSeg, out, 1);
            std::string padded = Padded(e.name);
            for (std::uint16_t i = 0; i < 11; ++i) m.Write8(dtaSeg, W(out + 1 + i), static_cast<std::uint8_t>(padded[i]));
            m.Write8(dtaSeg, W(out + 12), 0x20);
            for (std::uint16_t i = 13; i < 23; ++i) m.Write8(dtaSeg, W(out + i), 0);
            std::tm t = LocalTime(e.time);
            m.Write16(dtaSeg, W(out + 23), DosTime(t));
            m.Write16(dtaSeg, W(out + 25), DosDate(t));
            m.Write16(dtaSeg, W(out + 27), 0);
            m.Write16(dtaSeg, W(out + 29), W(e.size));
            m.Write16(dtaSeg, W(out + 31), W(e.size >> 16));
            r.set_al(0);
            break;
        }
        case 0x13: {
            std::vector<Drive::Entry> entries = matching();
            bool any = false;
            for (const Drive::Entry& e : entries) any = RemovePath(pathOf(e.name)) || any;
            r.set_al(any ? 0 : kFail);
            break;
        }
        case 0x17: {
            // The new name at 11h; a '?' there keeps the old name's character.
            std::vector<Drive::Entry> entries = matching();
            bool any = false;
            for (const Drive::Entry& e : entries) {
                std::string padded = Padded(e.name);
                for (std::size_t i = 0; i < 11; ++i) {
                    char c = static_cast<char>(m.Read8(seg, W(fcb + 0x11 + i)));
                    if (c != '?') padded[i] = c;
                }
                std::string base = padded.substr(0, 8), ext = padded.substr(8);
                while (!base.empty() && base.back() == ' ') base.pop_back();
                while (!ext.empty() && ext.back() == ' ') ext.pop_back();
                auto target = Drive::Canonical(ext.empty() ? base : base + "." + ext);
                if (!target) continue;
                any = RenamePath(pathOf(e.name), pathOf(*target)) || any;
            }
            r.set_al(any ? 0 : kFail);
            break;
        }
        case 0x14:
        case 0x15: {
            OpenFile* file = opened();
            if (!file) return fail(), true;
            std::uint32_t record = sequential();
            std::uint8_t result = function == 0x14 ? readRecord(*file, record, dta) : writeRecord(*file, record, dta);
            if (result != 1) setSequential(record + 1);
            r.set_al(result);
            break;
        }
        case 0x21:
        case 0x22: {
            OpenFile* file = opened();
            if (!file) return fail(), true;
            std::uint32_t record = randomRecord();
            setSequential(record);
            r.set_al(function == 0x21 ? readRecord(*file, record, dta) : writeRecord(*file, record, dta));
            break;
        }
        case 0x23: {
            if (name.find('?') != std::string::npos || !Drive::Canonical(name) || !folder) return fail(), true;
            auto e = EntryOfPath(pathOf(*Drive::Canonical(name)));
            if (!e) return fail(), true;
            std::uint32_t size = recordSize();
            setRandom((e->size + size - 1) / size);
            r.set_al(0);
            break;
        }
        case 0x24: setRandom(sequential()); break;
        case 0x27:
        case 0x28: {
            OpenFile* file = opened();
            if (!file) return fail(), true;
            std::uint32_t record = randomRecord();
            if (function == 0x28 && r.cx == 0) {
                // No records: the file is cut or grown to the random record.
                std::uint64_t size = static_cast<std::uint64_t>(record) * recordSize();
                if (size > Drive::kMaxFileSize) return r.set_al(1), true;
                file->bytes.resize(static_cast<std::size_t>(size), 0);
                file->dirty = true;
                setSize(*file);
                r.set_al(0);
                break;
            }
            std::uint16_t done = 0;
            std::uint8_t result = 0;
            std::uint32_t bytes = static_cast<std::uint32_t>(r.cx) * recordSize();
            if (static_cast<std::uint32_t>(dta) + bytes > 0x10000) {
                r.set_al(2);  // the records would run past the DTA's segment
                r.cx = 0;
                break;
            }
            for (; done < r.cx; ++done) {
                auto into = W(dta + done * recordSize());
                result = function == 0x27 ? readRecord(*file, record + done, into) : writeRecord(*file, record + done, into);
                if (result == 1) break;
                if (result == 3) {
                    ++done;
                    break;
                }
            }
            r.cx = done;
            setRandom(record + done);
            setSequential(record + done);
            r.set_al(result);
            break;
        }
        default: break;
    }
    return true;
}

// 29h: the file name at DS:SI into the FCB at ES:DI. AL's bits: 0 skips
// separators before the name, 1, 2 and 3 keep the FCB's drive, name and
// extension when the text has none. AL comes back 00 (no wildcards), 01
// (wildcards) or FFh (another drive than A:); DS:SI points past the name.
void Dos::ParseNameService() {
    Registers& r = pc_.cpu.regs;
    Memory& m = pc_.memory;
    std::uint8_t flags = r.al();
    std::uint16_t si = r.si;
    auto at = [&](std::uint16_t offset) { return static_cast<char>(m.Read8(r.ds, offset)); };
    while (at(si) == ' ' || at(si) == '\t') ++si;
    if (flags & 1) {
        while (Separator(at(si))) ++si;
        while (at(si) == ' ' || at(si) == '\t') ++si;
    }
    std::uint8_t result = 0;
    // The drive.
    char first = at(si);
    if (first >= 'a' && first <= 'z') first = static_cast<char>(first - 32);
    if (first >= 'A' && first <= 'Z' && at(W(si + 1)) == ':') {
        m.Write8(r.es, r.di, static_cast<std::uint8_t>(first - 'A' + 1));
        if (first != 'A') result = 0xFF;
        si = W(si + 2);
    } else if (!(flags & 2)) {
        m.Write8(r.es, r.di, 0);
    }
    // A field of `width` places at `to`: characters up to a terminator, '*'
    // fills the rest with '?'.
    auto field = [&](std::uint16_t to, std::size_t width, bool keep) {
        bool any = false;
        std::size_t n = 0;
        while (!Terminator(at(si))) {
            char c = at(si);
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            if (c == '*') {
                for (; n < width; ++n) m.Write8(r.es, W(to + n), '?');
                if (result == 0) result = 1;
                ++si;
                any = true;
                continue;
            }
            if (c == '?' && result == 0) result = 1;
            if (n < width) m.Write8(r.es, W(to + n++), static_cast<std::uint8_t>(c));
            any = true;
            ++si;
        }
        if (!any && keep) return;
        for (; n < width; ++n) m.Write8(r.es, W(to + n), ' ');
    };
    field(W(r.di + 1), 8, flags & 4);
    if (at(si) == '.') {
        ++si;
        field(W(r.di + 9), 3, false);
    } else if (!(flags & 8)) {
        for (std::uint16_t n = 0; n < 3; ++n) m.Write8(r.es, W(r.di + 9 + n), ' ');
    }
    // A wildcard left from a kept part counts too.
    if (result == 0) {
        for (std::uint16_t n = 1; n <= 11; ++n)
            if (m.Read8(r.es, W(r.di + n)) == '?') result = 1;
    }
    r.si = si;
    r.set_al(result);
}
