// Folders of drive A:: the current folder, paths resolved against it, and
// the file operations of the services and the prompt on a path. A path is turned
// into DOS names from the root before anything is opened: "." stays, ".."
// goes up and never above the root, so every file named lies inside the
// drive; each folder on the way is then opened by Drive::Folder, which
// follows no link. The services on folders are here too: 39h, 3Ah and 3Bh,
// and the searches of 4Eh and 4Fh.
#include "dos/dos.h"

#include <algorithm>

#include "dos/dos_internal.h"

using namespace dos_internal;

namespace {

constexpr std::size_t kMaxFolderPath = 63;  // what 47h's 64 bytes can hold
constexpr std::size_t kMaxPath = 127;

std::string Join(const std::vector<std::string>& names, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i) out += '\\';
        out += names[i];
    }
    return out;
}

std::vector<std::string> Split(const std::string& path) {
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at < path.size()) {
        std::size_t end = path.find('\\', at);
        if (end == std::string::npos) end = path.size();
        names.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return names;
}

}  // namespace

std::optional<std::vector<std::string>> Dos::ResolvePath(std::string_view s) const {
    if (s.size() > kMaxPath) return std::nullopt;
    if (s.size() >= 2 && s[1] == ':') {
        if (s[0] != 'A' && s[0] != 'a') return std::nullopt;
        s.remove_prefix(2);
    }
    std::vector<std::string> names;
    if (!s.empty() && s[0] == '\\') {
        s.remove_prefix(1);
    } else {
        names = current_;
    }
    if (s.empty()) return names;
    for (;;) {
        std::size_t end = s.find('\\');
        std::string_view name = s.substr(0, end);
        if (name == "..") {
            if (names.empty()) return std::nullopt;
            names.pop_back();
        } else if (name != ".") {
            auto canonical = Drive::Canonical(name);
            if (!canonical) return std::nullopt;
            names.push_back(*canonical);
        }
        if (end == std::string_view::npos) break;
        s.remove_prefix(end + 1);
        if (s.empty()) return std::nullopt;  // "SUB\": no name after the backslash
    }
    if (Join(names, names.size()).size() > kMaxPath) return std::nullopt;
    return names;
}

std::optional<std::string> Dos::FullPath(std::string_view dosPath) const {
    auto names = ResolvePath(dosPath);
    if (!names) return std::nullopt;
    return Join(*names, names->size());
}

std::string Dos::CurrentFolder() const { return Join(current_, current_.size()); }

std::optional<Drive> Dos::OpenFolder(const std::vector<std::string>& names) const {
    if (names.empty()) return drive_.Again();
    std::optional<Drive> folder = drive_.Folder(names[0]);
    for (std::size_t i = 1; folder && i < names.size(); ++i) folder = folder->Folder(names[i]);
    return folder;
}

bool Dos::ChangeFolder(std::string_view dosPath) {
    auto names = ResolvePath(dosPath);
    if (!names || Join(*names, names->size()).size() > kMaxFolderPath) return false;
    std::optional<Drive> opened;
    if (!names->empty()) {
        opened = OpenFolder(*names);
        if (!opened) return false;
    }
    current_ = *names;
    currentDrive_ = std::move(opened);
    return true;
}

bool Dos::MakeFolder(std::string_view dosPath) {
    auto names = ResolvePath(dosPath);
    if (!names || names->empty() || Join(*names, names->size()).size() > kMaxFolderPath) return false;
    std::string name = names->back();
    names->pop_back();
    if (names->empty()) return drive_.MakeFolder(name);
    auto parent = OpenFolder(*names);
    return parent && parent->MakeFolder(name);
}

Dos::RemoveResult Dos::RemoveFolder(std::string_view dosPath) {
    auto names = ResolvePath(dosPath);
    if (!names || names->empty()) return RemoveResult::NotFound;
    // The current folder, or one it lies in.
    if (names->size() <= current_.size() && std::equal(names->begin(), names->end(), current_.begin()))
        return RemoveResult::Current;
    std::string name = names->back();
    names->pop_back();
    bool removed = false;
    if (names->empty()) {
        removed = drive_.RemoveFolder(name);
    } else if (auto parent = OpenFolder(*names)) {
        removed = parent->RemoveFolder(name);
    }
    return removed ? RemoveResult::Removed : RemoveResult::NotFound;
}

// The folder of a root-relative path's last name, and that name.
namespace {

struct Place {
    std::vector<std::string> folder;
    std::string name;
};

Place PlaceOf(const std::string& path) {
    Place place;
    place.folder = Split(path);
    if (!place.folder.empty()) {
        place.name = place.folder.back();
        place.folder.pop_back();
    }
    return place;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> Dos::ReadPath(const std::string& path) const {
    Place place = PlaceOf(path);
    if (place.folder.empty()) return drive_.Read(place.name);
    auto folder = OpenFolder(place.folder);
    return folder ? folder->Read(place.name) : std::nullopt;
}

bool Dos::WritePath(const std::string& path, std::span<const std::uint8_t> bytes) {
    Place place = PlaceOf(path);
    if (place.folder.empty()) return drive_.Write(place.name, bytes);
    auto folder = OpenFolder(place.folder);
    if (!folder) return false;
    bool written = folder->Write(place.name, bytes);
    drive_.TakeFailureOf(*folder);
    return written;
}

bool Dos::RemovePath(const std::string& path) {
    Place place = PlaceOf(path);
    if (place.folder.empty()) return drive_.Remove(place.name);
    auto folder = OpenFolder(place.folder);
    if (!folder) return false;
    bool removed = folder->Remove(place.name);
    drive_.TakeFailureOf(*folder);
    return removed;
}

bool Dos::WritablePath(const std::string& path) {
    Place place = PlaceOf(path);
    if (place.folder.empty()) return drive_.Writable();
    auto folder = OpenFolder(place.folder);
    return folder && folder->Writable();
}

bool Dos::ExistsPath(const std::string& path) const {
    Place place = PlaceOf(path);
    if (place.folder.empty()) return drive_.Exists(place.name);
    auto folder = OpenFolder(place.folder);
    return folder && folder->Exists(place.name);
}

bool Dos::FolderPathExists(const std::string& path) const {
    return path.empty() || OpenFolder(Split(path)).has_value();
}

bool Dos::RenamePath(const std::string& from, const std::string& to) {
    Place a = PlaceOf(from), b = PlaceOf(to);
    // Each folder as the root's drive, or one opened from it.
    std::optional<Drive> heldFrom, heldTo;
    if (!a.folder.empty() && !(heldFrom = OpenFolder(a.folder))) return false;
    if (!b.folder.empty() && !(heldTo = OpenFolder(b.folder))) return false;
    Drive& source = heldFrom ? *heldFrom : drive_;
    const Drive* into = a.folder == b.folder ? nullptr : heldTo ? &*heldTo : &drive_;
    bool renamed = source.Rename(a.name, b.name, into);
    if (&source != &drive_) drive_.TakeFailureOf(source);
    return renamed;
}

std::optional<Drive::Entry> Dos::EntryOfPath(const std::string& path) const {
    Place place = PlaceOf(path);
    std::optional<Drive> held;
    const Drive* folder = &drive_;
    if (!place.folder.empty()) {
        held = OpenFolder(place.folder);
        if (!held) return std::nullopt;
        folder = &*held;
    }
    for (const Drive::Entry& e : folder->List(place.name))
        if (e.name == place.name) return e;
    return std::nullopt;
}

namespace {

// Clusters of 1024 bytes that a folder's files and sub-folders take on the
// course disk, a sub-folder's own entries (32 bytes each, "." and ".."
// among them) included; deeper than DOS's paths can reach is not counted,
// and the count stops once the disk would be full (a drive on a big host
// folder is not walked to its end).
std::uint64_t ClustersUsed(const Drive& folder, int depth, std::uint64_t limit) {
    std::uint64_t used = 0;
    for (const Drive::Entry& e : folder.List()) used += (e.size + 1023u) / 1024u;
    if (depth > 32) return used;
    for (const Drive::Entry& e : folder.ListFolders()) {
        if (used >= limit) return used;
        auto sub = folder.Folder(e.name);
        if (!sub) continue;
        std::size_t entries = 2 + sub->List().size() + sub->ListFolders().size();
        used += std::max<std::uint64_t>(1, (entries * 32 + 1023) / 1024);
        used += ClustersUsed(*sub, depth + 1, limit - std::min(used, limit));
    }
    return used;
}

}  // namespace

std::uint16_t Dos::FreeClusters() const {
    std::uint64_t used = ClustersUsed(drive_, 0, kDiskClusters);
    std::uint64_t free = used >= kDiskClusters ? 0 : kDiskClusters - used;
    // Never more than the host has room for.
    if (auto host = drive_.FreeBytes()) free = std::min<std::uint64_t>(free, *host / 1024);
    return static_cast<std::uint16_t>(free);
}

// The search record in the DTA: the drive at 00h, the pattern's eleven
// characters at 01h, the attributes searched for at 0Ch, the number of the
// next entry at 0Dh and of the folder searched at 0Fh, then what DOS shows of
// the entry found. Folders are found when the attributes ask for them (10h),
// "." and ".." first in a folder that is not the root.
void Dos::FindService(bool first) {
    Registers& r = pc_.cpu.regs;
    Memory& m = pc_.memory;
    Process* process = processes_.empty() ? nullptr : &processes_.back();
    std::uint16_t dtaSeg = process ? process->dtaSegment : kShellPrefix;
    std::uint16_t dta = process ? process->dtaOffset : 0x80;
    std::string pattern;
    std::uint16_t index = 0, folderNumber = 0;
    std::uint8_t attributes = 0;
    if (first) {
        std::string text = AsciiZ(r.ds, r.dx);
        std::size_t cut = text.rfind('\\');
        if (cut == std::string::npos && text.size() >= 2 && text[1] == ':') cut = 1;
        std::string folderPart = cut == std::string::npos ? "" : text.substr(0, cut + 1);
        std::string namePart = cut == std::string::npos ? text : text.substr(cut + 1);
        // The folder: "" is the current one, "\\" or "A:\\" the root.
        if (folderPart.size() > 1 && folderPart.back() == '\\' && folderPart[folderPart.size() - 2] != ':')
            folderPart.pop_back();
        auto folder = folderPart.empty() ? std::optional<std::string>(CurrentFolder()) : FullPath(folderPart);
        auto p = Drive::Pattern(namePart);
        if (!folder || !p || !FolderPathExists(*folder)) {
            pc_.Fail(dos_error::kPathNotFound);
            return;
        }
        pattern = *p;
        attributes = r.cl();
        auto known = std::find(searchFolders_.begin(), searchFolders_.end(), *folder);
        if (known == searchFolders_.end()) {
            if (searchFolders_.size() >= 0xFFFF) searchFolders_.clear();
            searchFolders_.push_back(*folder);
            known = searchFolders_.end() - 1;
        }
        folderNumber = W(known - searchFolders_.begin());
        m.Write8(dtaSeg, dta, 1);
        for (std::uint16_t i = 0; i < 11; ++i) m.Write8(dtaSeg, W(dta + 1 + i), static_cast<std::uint8_t>(pattern[i]));
        m.Write8(dtaSeg, W(dta + 0x0C), attributes);
        m.Write16(dtaSeg, W(dta + 0x0F), folderNumber);
    } else {
        for (std::uint16_t i = 0; i < 11; ++i) pattern += static_cast<char>(m.Read8(dtaSeg, W(dta + 1 + i)));
        attributes = m.Read8(dtaSeg, W(dta + 0x0C));
        index = m.Read16(dtaSeg, W(dta + 0x0D));
        folderNumber = m.Read16(dtaSeg, W(dta + 0x0F));
    }
    if (folderNumber >= searchFolders_.size()) {
        pc_.Fail(dos_error::kNoMoreFiles);
        return;
    }
    const std::string& folderPath = searchFolders_[folderNumber];
    std::vector<std::string> names;
    if (!folderPath.empty()) {
        for (std::size_t at = 0; at <= folderPath.size();) {
            std::size_t end = std::min(folderPath.find('\\', at), folderPath.size());
            names.push_back(folderPath.substr(at, end - at));
            at = end + 1;
        }
    }
    auto folder = OpenFolder(names);
    // The pattern's eleven places as a name List understands.
    std::string name = pattern.substr(0, 8), ext = pattern.substr(8, 3);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!ext.empty() && ext.back() == ' ') ext.pop_back();
    std::string listPattern = ext.empty() ? name : name + "." + ext;
    struct Found {
        Drive::Entry entry;
        bool folder;
    };
    std::vector<Found> found;
    if (folder) {
        if (attributes & 0x10) {
            auto matches = [&](std::string_view dots) {
                std::string padded(dots);
                padded.resize(11, ' ');
                for (std::size_t i = 0; i < 11; ++i)
                    if (pattern[i] != '?' && pattern[i] != padded[i]) return false;
                return true;
            };
            if (!names.empty()) {
                for (std::string_view dots : {".", ".."})
                    if (matches(dots)) found.push_back({Drive::Entry{std::string(dots), 0, folder->FolderTime()}, true});
            }
            for (const Drive::Entry& e : folder->ListFolders(listPattern)) found.push_back({e, true});
        }
        for (const Drive::Entry& e : folder->List(listPattern)) found.push_back({e, false});
        std::size_t dots = (attributes & 0x10) && !names.empty() ? 2 : 0;
        dots = std::min(dots, found.size());
        std::stable_sort(found.begin() + static_cast<std::ptrdiff_t>(dots), found.end(),
                         [](const Found& a, const Found& b) { return a.entry.name < b.entry.name; });
    }
    if (index >= found.size()) {
        pc_.Fail(dos_error::kNoMoreFiles);
        return;
    }
    const Drive::Entry& e = found[index].entry;
    m.Write16(dtaSeg, W(dta + 0x0D), W(index + 1));
    m.Write8(dtaSeg, W(dta + 0x15), found[index].folder ? 0x10 : 0x20);
    std::tm t = LocalTime(e.time);
    m.Write16(dtaSeg, W(dta + 0x16), DosTime(t));
    m.Write16(dtaSeg, W(dta + 0x18), DosDate(t));
    m.Write16(dtaSeg, W(dta + 0x1A), W(e.size & 0xFFFF));
    m.Write16(dtaSeg, W(dta + 0x1C), W(e.size >> 16));
    for (std::uint16_t i = 0; i < 13; ++i)
        m.Write8(dtaSeg, W(dta + 0x1E + i), i < e.name.size() ? static_cast<std::uint8_t>(e.name[i]) : 0);
    r.ax = 0;
    pc_.Succeed();
}

// 39h makes a folder, 3Ah removes an empty one, 3Bh makes one current; the
// path at DS:DX. A path that leads nowhere is error 3; a folder that cannot
// be made or removed (taken, not empty) is 5; the current folder is 10h.
void Dos::FolderService(std::uint8_t function) {
    Registers& r = pc_.cpu.regs;
    std::string path = AsciiZ(r.ds, r.dx);
    bool ok = false;
    std::uint16_t error = dos_error::kPathNotFound;
    if (function == 0x3B) {
        ok = !path.empty() && ChangeFolder(path);
    } else if (function == 0x39) {
        auto names = ResolvePath(path);
        if (names && !names->empty()) {
            std::vector<std::string> parent(names->begin(), names->end() - 1);
            if (OpenFolder(parent)) error = dos_error::kAccessDenied;
        }
        ok = MakeFolder(path);
    } else {
        RemoveResult result = RemoveFolder(path);
        ok = result == RemoveResult::Removed;
        if (result == RemoveResult::Current) {
            error = 0x10;
        } else if (auto full = FullPath(path); full && !full->empty() && FolderPathExists(*full)) {
            error = dos_error::kAccessDenied;
        }
    }
    if (ok) {
        pc_.Succeed();
    } else {
        pc_.Fail(error);
    }
}
