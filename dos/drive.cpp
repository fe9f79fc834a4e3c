/*
 * Maps DOS 8.3 names onto the entries of one host folder and does the file work there through a
 * directory descriptor held in dirFd_. A file call runs in a fixed order: Canonical checks and
 * upper-cases the name, HostName finds the entry that stands for it, the entry's kind is checked,
 * and then the system call works relative to the descriptor. Write, Append, Remove and Rename
 * start by setting failure_ to Other and pass the host's error to Outcome, so LastFailure and
 * Explain can tell the reason afterwards. MakeDrive and FreshDrive work by path instead, building
 * a folder under a temporary name and renaming it into place.
 */
#include "dos/drive.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>

#include "dos/upper.h"

// Works byte for byte, so the length never changes and a width checked before upper-casing still
// holds after it.
std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = Upper(c);
    return out;
}

namespace {

// Temporary files of Write start with this: a leading dot is no DOS name,
// so they never show in List, and an old one left by a killed run is swept
// away when a drive is next opened.
constexpr std::string_view kTempPrefix = ".pc-write-";
constexpr std::time_t kStaleTempSeconds = 60 * 60;

// The devices DOS 3.30 knows by name, in every folder and with any extension.
constexpr std::string_view kDevices[] = {"CON",  "PRN",  "NUL",  "AUX",  "COM1", "COM2",
                                         "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};

// The characters DOS allows in a file name besides letters and digits.
bool NameChar(char c) {
    // Explicit ranges keep the answer independent of the locale. A byte above 7Eh, a space, a dot,
    // a colon, a slash or a wildcard matches neither test and is refused.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

// "A:" and one leading backslash, which name the drive and its root.
std::optional<std::string_view> StripRoot(std::string_view s) {
    // "A:\X.COM" gives "X.COM" and "B:X.COM" gives nullopt. Only one backslash goes: a second one
    // stays in the text, where Canonical and Pattern refuse it through NameChar.
    if (s.size() >= 2 && s[1] == ':') {
        if (Upper(s[0]) != 'A') return std::nullopt;
        s.remove_prefix(2);
    }
    if (!s.empty() && s[0] == '\\') s.remove_prefix(1);
    return s;
}

// A link to a folder is followed here, unlike for the entries inside a drive, so the drive's own
// folder may be a link. O_DIRECTORY makes the open fail on anything that is not a folder.
int OpenDirectory(const std::filesystem::path& folder) {
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The names in a folder given by descriptor, without "." and "..".
std::vector<std::string> FolderNames(int dirFd) {
    std::vector<std::string> names;
    // Opening "." anew gives this scan a read position of its own. Reading through dirFd itself
    // would use up a position that later scans share, and closedir would close the drive's
    // descriptor.
    int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be listed looks the same to callers as an empty one.
    if (fd < 0) return names;
    DIR* dir = ::fdopendir(fd);
    // Once fdopendir succeeds, the stream owns fd and closedir closes it, so fd is closed by hand
    // only when that step fails.
    if (!dir) {
        ::close(fd);
        return names;
    }
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        // The name is copied because the next readdir may overwrite the entry.
        names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // One write may take fewer bytes than asked, so the loop carries on from `done`. A signal
        // only repeats the call. On false, errno still holds the cause for the caller, and an
        // empty span succeeds without any write.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads a whole open file, failing if it holds more than `limit` bytes.
std::optional<std::vector<std::uint8_t>> ReadAll(int fd, std::uint64_t limit) {
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, 65536> block;
    for (;;) {
        ssize_t n = ::read(fd, block.data(), block.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) return bytes;
        // Counts the bytes really read rather than trusting a size asked beforehand, so a file
        // that grows meanwhile is still held to the limit. A file of exactly `limit` bytes passes.
        if (bytes.size() + static_cast<std::size_t>(n) > limit) return std::nullopt;
        bytes.insert(bytes.end(), block.begin(), block.begin() + n);
    }
}

// Opens an existing regular file of a folder for reading, never following a
// link and never waiting on a pipe.
int OpenRegular(int dirFd, const std::string& name) {
    int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    // The kind is checked on the open descriptor, not by name, so an entry swapped after the open
    // cannot change what was checked.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What the name is in the folder, without following a link.
std::optional<struct stat> StatEntry(int dirFd, const std::string& name) {
    struct stat st {};
    // A link is described as the link itself, so the S_ISREG and S_ISDIR tests of the callers turn
    // it down.
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return st;
}

// The process that wrote a temporary file, from its name.
std::optional<pid_t> TempWriter(std::string_view name) {
    // The caller must have checked that the name starts with kTempPrefix, since remove_prefix may
    // not go past the end of the text.
    name.remove_prefix(kTempPrefix.size());
    pid_t pid = 0;
    std::size_t digits = 0;
    // Nine digits at most keep pid within a 32-bit int. ".pc-write-4321-2-77" gives 4321; with ten
    // digits the loop stops at nine, finds a digit where the dash should be, and the answer is
    // nullopt.
    for (; digits < name.size() && name[digits] >= '0' && name[digits] <= '9' && digits < 9; ++digits)
        pid = pid * 10 + (name[digits] - '0');
    if (digits == 0 || digits >= name.size() || name[digits] != '-' || pid <= 0) return std::nullopt;
    return pid;
}

// A name in a folder no other writer uses at the same time.
std::string TempName() {
    static unsigned counter = 0;
    ++counter;
    // The pid separates running processes and the counter separates calls within one. The mixed
    // number only makes a clash with an old leftover less likely; it is O_EXCL at the open that
    // rules out reusing a file.
    unsigned long mix = static_cast<unsigned long>(::getpid()) * 2654435761ul ^
                        static_cast<unsigned long>(std::time(nullptr)) ^ (counter * 40503ul);
    // TempWriter reads the pid back from just after the prefix up to the dash, so this order and
    // the dash must stay in step with it.
    return std::string(kTempPrefix) + std::to_string(::getpid()) + "-" + std::to_string(counter) +
           "-" + std::to_string(mix % 1000000ul);
}

// Writes bytes to a new temporary file in the folder, synced, and renames it
// to `name`. The temporary file is gone whatever happens. 0, or the host's
// error.
int ReplaceAtomically(int dirFd, const std::string& name, std::span<const std::uint8_t> bytes,
                      std::optional<mode_t> keepMode) {
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = TempName();
        fd = ::openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        // Only a taken name is worth another try, and TempName gives a new one each time. Any
        // other error would come back again, so it is returned at once.
        if (fd < 0 && errno != EEXIST) return errno;
    }
    if (fd < 0) return EEXIST;
    int error = 0;
    // The data is synced before the rename. Otherwise a crash could leave the new name in place
    // with its bytes not yet on the disk.
    if (!WriteAll(fd, bytes) || ::fsync(fd) != 0) error = errno;
    // The mode given at the open is cut by the umask, so the old file's permissions are set
    // explicitly, while the file still has its temporary name.
    if (!error && keepMode && ::fchmod(fd, *keepMode) != 0) error = errno;
    // Closing can report a write error that came late. It counts as a failure, so the old file is
    // not replaced, but it must not hide an earlier error.
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && ::renameat(dirFd, temp.c_str(), dirFd, name.c_str()) != 0) error = errno;
    if (error) {
        ::unlinkat(dirFd, temp.c_str(), 0);
        return error;
    }
    ::fsync(dirFd);
    return 0;
}

// Removes temporary files that a killed run left behind: at once when the
// process that wrote one is gone, after an hour when it cannot be told (a
// recent one may belong to another run writing now).
void SweepStaleTemps(int dirFd) {
    std::time_t now = std::time(nullptr);
    for (const std::string& name : FolderNames(dirFd)) {
        if (name.rfind(kTempPrefix, 0) != 0) continue;
        auto st = StatEntry(dirFd, name);
        if (!st || !S_ISREG(st->st_mode)) continue;
        auto writer = TempWriter(name);
        // Signal 0 sends nothing and only asks whether the process exists. ESRCH alone means it is
        // gone; EPERM means it runs under another user, so its file is left to the age test.
        bool gone = writer && *writer != ::getpid() && ::kill(*writer, 0) != 0 && errno == ESRCH;
        // Age alone is enough, whatever the writer's state: a file 3600 seconds old stays, one of
        // 3601 seconds goes.
        if (gone || now - st->st_mtime > kStaleTempSeconds) ::unlinkat(dirFd, name.c_str(), 0);
    }
}

// The eleven-character form of a canonical name: name and extension padded.
std::string Padded(const std::string& canonical) {
    // "MIRKA.COM" becomes "MIRKA   COM". The copies stay inside the eleven places only because
    // Canonical has held the name to 8 and the extension to 3 characters, so no other text may be
    // passed in.
    std::string out(11, ' ');
    std::size_t dot = canonical.find('.');
    std::string_view base = std::string_view(canonical).substr(0, dot);
    std::copy(base.begin(), base.end(), out.begin());
    if (dot != std::string::npos) {
        std::string_view ext = std::string_view(canonical).substr(dot + 1);
        std::copy(ext.begin(), ext.end(), out.begin() + 8);
    }
    return out;
}

}  // namespace

Drive::Drive(std::filesystem::path folder) : folder_(std::move(folder)) {
    // A failed open leaves dirFd_ negative. The methods test for that, directly or through
    // HostName, and then report nothing found or a failure.
    dirFd_ = OpenDirectory(folder_);
    if (dirFd_ >= 0) SweepStaleTemps(dirFd_);
}

Drive::~Drive() {
    if (dirFd_ >= 0) ::close(dirFd_);
}

Drive::Drive(Drive&& other) noexcept
    : folder_(std::move(other.folder_)), dirFd_(other.dirFd_), failure_(other.failure_), simulated_(other.simulated_) {
    // A descriptor has one owner: without this, the destructor of the moved-from object would
    // close the one now in use here.
    other.dirFd_ = -1;
}

Drive& Drive::operator=(Drive&& other) noexcept {
    // Moving a drive onto itself must do nothing, or the next line would close the descriptor it
    // is about to keep.
    if (this != &other) {
        if (dirFd_ >= 0) ::close(dirFd_);
        folder_ = std::move(other.folder_);
        dirFd_ = other.dirFd_;
        failure_ = other.failure_;
        simulated_ = other.simulated_;
        other.dirFd_ = -1;
    }
    return *this;
}

std::optional<std::string> Drive::Canonical(std::string_view dosName) {
    auto rest = StripRoot(dosName);
    if (!rest) return std::nullopt;
    std::string_view s = *rest;
    // The split is at the first dot. In "A.B.C" the extension is "B.C", whose dot NameChar
    // refuses; "mirka." has an empty extension and gives "MIRKA"; ".." has an empty base and is
    // refused.
    std::size_t dot = s.find('.');
    std::string_view base = s.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return std::nullopt;
    for (char c : base) {
        if (!NameChar(c)) return std::nullopt;
    }
    for (char c : ext) {
        if (!NameChar(c)) return std::nullopt;
    }
    // "con.txt" has passed the character and length checks by now, yet it names a device, so it
    // must not reach a host file.
    if (IsDevice(dosName)) return std::nullopt;
    std::string out = Upper(base);
    if (!ext.empty()) out += "." + Upper(ext);
    return out;
}

std::optional<std::string> Drive::Device(std::string_view dosName) {
    auto rest = StripRoot(dosName);
    if (!rest) return std::nullopt;
    std::string_view s = *rest;
    // Device names count in any folder, so only the last part matters. "A:\X\NUL.TXT" loses "A:\",
    // then "X\", then ".TXT", and "NUL" is looked up.
    if (std::size_t slash = s.find_last_of("\\/"); slash != std::string_view::npos) s.remove_prefix(slash + 1);
    if (!s.empty() && s.back() == ':') s.remove_suffix(1);
    std::string base = Upper(s.substr(0, s.find('.')));
    auto it = std::find(std::begin(kDevices), std::end(kDevices), base);
    if (it == std::end(kDevices)) return std::nullopt;
    return std::string(*it);
}

bool Drive::IsDevice(std::string_view dosName) { return Device(dosName).has_value(); }

std::optional<std::string> Drive::Pattern(std::string_view dosPattern) {
    auto rest = StripRoot(dosPattern);
    if (!rest || rest->empty()) return std::nullopt;
    std::string_view s = *rest;
    std::size_t dot = s.find('.');
    std::string_view parts[2] = {s.substr(0, dot),
                                 dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1)};
    const std::size_t widths[2] = {8, 3};
    std::string out;
    for (int p = 0; p < 2; ++p) {
        std::string field;
        for (char c : parts[p]) {
            if (c == '*') {
                field.resize(widths[p], '?');
                break;
            }
            if (c != '?' && !NameChar(c)) return std::nullopt;
            field += Upper(c);
        }
        if (field.size() > widths[p]) return std::nullopt;
        field.resize(widths[p], ' ');
        out += field;
    }
    // A pattern without a name part, such as ".COM", is refused.
    if (out.substr(0, 8) == "        ") return std::nullopt;
    return out;
}

std::optional<std::string> Drive::HostName(const std::string& canonical) const {
    if (dirFd_ < 0) return std::nullopt;
    // The exact upper-case name wins without a scan. Any kind of entry is accepted here, a folder
    // or a link too, so callers must check the kind themselves.
    if (StatEntry(dirFd_, canonical)) return canonical;
    std::optional<std::string> found;
    for (const std::string& name : FolderNames(dirFd_)) {
        // The smallest name in byte order wins, so the choice does not depend on the order in
        // which the host lists the folder: of "mirka.com" and "Mirka.com" it is "Mirka.com". List
        // and ListFolders must choose the same way.
        if (Upper(name) == canonical && (!found || name < *found)) found = name;
    }
    return found;
}

std::optional<std::vector<std::uint8_t>> Drive::Read(std::string_view dosName) const {
    auto canonical = Canonical(dosName);
    if (!canonical) return std::nullopt;
    // HostName also answers nullopt when the drive is not open, so dirFd_ is valid from here on.
    auto host = HostName(*canonical);
    if (!host) return std::nullopt;
    int fd = OpenRegular(dirFd_, *host);
    if (fd < 0) return std::nullopt;
    auto bytes = ReadAll(fd, kMaxFileSize);
    ::close(fd);
    return bytes;
}

bool Drive::Write(std::string_view dosName, std::span<const std::uint8_t> bytes) {
    // Set first, so that an early return for a bad name or a wrong kind of entry already carries a
    // reason. Outcome replaces it once the host has answered.
    failure_ = Failure::Other;
    auto canonical = Canonical(dosName);
    if (!canonical || dirFd_ < 0) return false;
    // An existing "mirka.com" is replaced under that spelling, which avoids making a second file
    // with the same DOS name. A new file gets the upper-case name.
    std::string host = HostName(*canonical).value_or(*canonical);
    std::optional<mode_t> keepMode;
    if (auto st = StatEntry(dirFd_, host)) {
        // The rename at the end would quietly put a file in the place of a link, so anything but a
        // regular file is refused beforehand.
        if (!S_ISREG(st->st_mode)) return false;
        keepMode = static_cast<mode_t>(st->st_mode & 0777);
    }
    if (int error = Simulated(!bytes.empty())) return Outcome(error);
    return Outcome(ReplaceAtomically(dirFd_, host, bytes, keepMode));
}

bool Drive::Append(std::string_view dosName, std::span<const std::uint8_t> bytes) {
    failure_ = Failure::Other;
    auto canonical = Canonical(dosName);
    if (!canonical || dirFd_ < 0) return false;
    if (int error = Simulated(!bytes.empty())) return Outcome(error);
    std::string host = HostName(*canonical).value_or(*canonical);
    // Reading is asked for as well because the hard-link case below reads the old bytes through
    // this same descriptor. O_APPEND puts each write at the end, even if the file has grown since
    // the open.
    int fd = ::openat(dirFd_, host.c_str(),
                      O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return Outcome(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    if (st.st_nlink > 1) {
        // The file is also known by a name elsewhere (a hard link): the
        // drive's copy gets the bytes, made anew, and the other stays as it
        // was.
        auto old = ReadAll(fd, kMaxFileSize);
        ::close(fd);
        // An old file above kMaxFileSize cannot be copied, so the append fails with the reason
        // still at Other and neither name is changed.
        if (!old) return false;
        old->insert(old->end(), bytes.begin(), bytes.end());
        return Outcome(ReplaceAtomically(dirFd_, host, *old, static_cast<mode_t>(st.st_mode & 0777)));
    }
    int error = WriteAll(fd, bytes) ? 0 : errno;
    if (::close(fd) != 0 && !error) error = errno;
    return Outcome(error);
}

bool Drive::Remove(std::string_view dosName) {
    failure_ = Failure::Other;
    auto canonical = Canonical(dosName);
    if (!canonical) return false;
    auto host = HostName(*canonical);
    if (!host) return false;
    auto st = StatEntry(dirFd_, *host);
    if (!st || !S_ISREG(st->st_mode)) return false;
    // A removal stores no bytes, so a simulated full disk lets it through while a simulated
    // read-only one stops it.
    if (int error = Simulated(false)) return Outcome(error);
    if (::unlinkat(dirFd_, host->c_str(), 0) != 0) return Outcome(errno);
    // The same DOS name in another case is the same file: gone too, or it
    // would stand in the removed one's place.
    for (const std::string& name : FolderNames(dirFd_)) {
        auto twin = StatEntry(dirFd_, name);
        if (Upper(name) == *canonical && twin && S_ISREG(twin->st_mode)) ::unlinkat(dirFd_, name.c_str(), 0);
    }
    ::fsync(dirFd_);
    return Outcome(0);
}

bool Drive::Rename(std::string_view from, std::string_view to, const Drive* into) {
    failure_ = Failure::Other;
    const Drive& target = into ? *into : *this;
    auto fromName = Canonical(from);
    auto toName = Canonical(to);
    // Within one folder, renaming a file to itself is refused. With another folder as the target,
    // the same name is a plain move and is allowed.
    if (!fromName || !toName || (&target == this && *fromName == *toName)) return false;
    auto fromHost = HostName(*fromName);
    // A folder or a link with the new name, in either case, also counts as taken.
    if (!fromHost || target.HostName(*toName)) return false;
    auto st = StatEntry(dirFd_, *fromHost);
    if (!st || !S_ISREG(st->st_mode)) return false;
    // A twin in another case would take the old name over: the name is
    // ambiguous, and stays as it is.
    for (const std::string& name : FolderNames(dirFd_))
        if (name != *fromHost && Upper(name) == *fromName) return false;
    if (int error = Simulated(false)) return Outcome(error);
    // A hard link then an unlink never replaces a file that appeared
    // meanwhile; where the host cannot link, a plain rename.
    if (::linkat(dirFd_, fromHost->c_str(), target.dirFd_, toName->c_str(), 0) == 0) {
        ::unlinkat(dirFd_, fromHost->c_str(), 0);
    } else if (errno == EEXIST) {
        // The new name appeared after the check above. The reason stays at Other, and both files
        // are left as they are.
        return false;
    } else if (::renameat(dirFd_, fromHost->c_str(), target.dirFd_, toName->c_str()) != 0) {
        return Outcome(errno);
    }
    ::fsync(dirFd_);
    // A move changes two folders, so both are synced.
    if (&target != this) ::fsync(target.dirFd_);
    return Outcome(0);
}

bool Drive::Exists(std::string_view dosName) const {
    auto canonical = Canonical(dosName);
    if (!canonical) return false;
    auto host = HostName(*canonical);
    if (!host) return false;
    auto st = StatEntry(dirFd_, *host);
    return st && S_ISREG(st->st_mode);
}

std::vector<Drive::Entry> Drive::List(std::string_view pattern) const {
    std::vector<Entry> entries;
    auto wanted = Pattern(pattern);
    if (!wanted || dirFd_ < 0) return entries;
    // Canonical name -> the host name that stands for it (as HostName picks).
    std::map<std::string, std::string> hosts;
    for (const std::string& name : FolderNames(dirFd_)) {
        auto canonical = Canonical(name);
        // Canonical also accepts spellings that differ by more than case. A host file "mirka."
        // would give "MIRKA", a name under which HostName could not find it, so it is left out.
        if (!canonical || Upper(name) != *canonical) continue;
        auto [it, added] = hosts.emplace(*canonical, name);
        // Keeps the choice HostName would make: the upper-case name stays once it is in, otherwise
        // the smaller name wins.
        if (!added && it->second != *canonical && (name == *canonical || name < it->second)) {
            it->second = name;
        }
    }
    for (const auto& [canonical, host] : hosts) {
        std::string padded = Padded(canonical);
        bool match = true;
        for (std::size_t i = 0; i < 11 && match; ++i) {
            // A '?' matches a padding blank too, so "MIRKA?.COM" finds MIRKA.COM. The map is
            // ordered by canonical name, which is what sorts the result.
            match = (*wanted)[i] == '?' || (*wanted)[i] == padded[i];
        }
        if (!match) continue;
        auto st = StatEntry(dirFd_, host);
        // The kind is checked only after one host name has been chosen. If that one is a folder, a
        // file with the same DOS name in another case is not listed in its stead, just as Exists
        // would not find it.
        if (!st || !S_ISREG(st->st_mode)) continue;
        std::uint64_t size = static_cast<std::uint64_t>(st->st_size);
        // The size is clamped before it is narrowed: a 5 GB file shows FFFFFFFFh instead of its
        // low 32 bits, which would look like a 1 GB file.
        entries.push_back({canonical, static_cast<std::uint32_t>(std::min<std::uint64_t>(size, 0xFFFFFFFFu)),
                           st->st_mtime});
    }
    return entries;
}

bool Drive::Outcome(int error) {
    // For a real error, Gone is asked before the number is looked at, because calls in a removed
    // folder fail with codes such as ENOENT that would otherwise be filed under Other.
    if (error == 0) {
        failure_ = Failure::None;
    } else if (Gone()) {
        failure_ = Failure::Gone;
    } else if (error == EROFS || error == EACCES || error == EPERM) {
        failure_ = Failure::ReadOnly;
    } else if (FullError(error)) {
        failure_ = Failure::Full;
    } else {
        failure_ = Failure::Other;
    }
    return error == 0;
}

bool Drive::Writable() {
    if (dirFd_ < 0) return Outcome(ENOENT);
    // The probe file is empty, so a simulated full disk still counts as writable.
    if (int error = Simulated(false)) return Outcome(error);
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string temp = TempName();
        // Making a real file brings out a read-only file system and missing permissions alike, as
        // a later write would meet them. The answer also sets failure_, so Explain can be called
        // next.
        int fd = ::openat(dirFd_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return Outcome(errno);
        ::close(fd);
        ::unlinkat(dirFd_, temp.c_str(), 0);
        return Outcome(0);
    }
    return Outcome(EEXIST);
}

std::string Drive::Explain() const {
    // The folder is checked again at this moment, so its removal is told even if it came after the
    // last recorded failure or with none recorded.
    switch (Gone() ? Failure::Gone : failure_) {
        case Failure::ReadOnly: return "Write protect error writing drive A";
        case Failure::Full: return "Insufficient disk space";
        case Failure::Gone:
            return "Drive A: is gone: its folder " + folder_.string() +
                   " was removed\r\nType EXIT, then start pc again for a fresh drive";
        case Failure::None:
        case Failure::Other: break;
    }
    return "";
}

bool Drive::FullError(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

int Drive::Simulated(bool storesBytes) const {
    // With ENOSPC set, a write of 10 bytes gets ENOSPC and an empty one gets 0. With EROFS set,
    // both get EROFS.
    return FullError(simulated_) && !storesBytes ? 0 : simulated_;
}

bool Drive::Gone() const {
    struct stat st {};
    // An open descriptor keeps a removed folder reachable, but its link count drops to zero. A
    // folder merely renamed on the host still has links and is not gone, nor is a drive that never
    // opened.
    return dirFd_ >= 0 && ::fstat(dirFd_, &st) == 0 && st.st_nlink == 0;
}

std::optional<std::uint64_t> Drive::FreeBytes() const {
    struct statvfs fs {};
    if (FullError(simulated_)) return 0;
    if (dirFd_ < 0 || ::fstatvfs(dirFd_, &fs) != 0) return std::nullopt;
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096
    // bytes give 4096000. Both are widened first, so the product is not cut to 32 bits.
    return static_cast<std::uint64_t>(fs.f_bavail) * static_cast<std::uint64_t>(fs.f_frsize);
}

std::filesystem::path DefaultDriveFolder() {
    std::filesystem::path data;
    // A relative value is ignored, since the drive would then move with the current directory. The
    // same holds for HOME, after which the user database is asked.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
        data = xdg;
    } else {
        std::filesystem::path home;
        if (const char* env = std::getenv("HOME"); env && env[0] == '/') {
            home = env;
        } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
            home = pw->pw_dir;
        }
        // An empty path tells the caller that no place was found, and MakeDrive refuses it.
        if (home.empty()) return {};
        data = home / ".local" / "share";
    }
    return data / "debug-course" / "practice" / "drive-a";
}

namespace {

// Copies one regular file into an open folder, synced.
bool CopyInto(const std::filesystem::path& source, int dirFd, const std::string& name) {
    int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) return false;
    // The same limit as for Read, so a file the drive could not hand back fails the copy instead
    // of landing there.
    auto bytes = ReadAll(in, Drive::kMaxFileSize);
    ::close(in);
    if (!bytes) return false;
    int out = ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out < 0) return false;
    bool ok = WriteAll(out, *bytes) && ::fsync(out) == 0;
    if (::close(out) != 0) ok = false;
    return ok;
}

void RemoveQuietly(const std::filesystem::path& path) {
    // With an error code given, remove_all reports trouble there instead of throwing, and it is
    // ignored: the caller's own result and message stand.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

}  // namespace

bool MakeDrive(const std::filesystem::path& folder, const std::filesystem::path& courseDisk,
               std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (folder.empty()) {
        error = "no folder for the drive";
        return false;
    }
    auto status = fs::status(folder, ec);
    if (fs::is_directory(status)) return true;
    // The status above follows links, so a link to nothing looks missing there. Looking at the
    // entry itself finds it, and it is reported instead of being replaced.
    if (fs::exists(fs::symlink_status(folder, ec))) {
        error = folder.string() + " is not a folder";
        return false;
    }
    if (!fs::is_directory(courseDisk, ec)) {
        error = "the course disk is not at " + courseDisk.string();
        return false;
    }
    fs::path parent = folder.parent_path();
    // A bare name such as "drive-a" has no parent part, so the current directory stands in for it.
    if (parent.empty()) parent = ".";
    fs::create_directories(parent, ec);
    if (ec) {
        error = "cannot make " + parent.string() + ": " + ec.message();
        return false;
    }
    // The temporary folder sits beside the final one because a rename works only within one file
    // system.
    std::string pattern = (parent / (folder.filename().string() + ".new-XXXXXX")).string();
    // mkdtemp writes the chosen letters over the six X's, so `pattern` holds the real path
    // afterwards. It makes the folder for the owner alone, and the drive keeps that mode after the
    // rename.
    if (!::mkdtemp(pattern.data())) {
        error = "cannot make a folder in " + parent.string() + ": " + std::strerror(errno);
        return false;
    }
    fs::path temp = pattern;
    int dirFd = OpenDirectory(temp);
    bool ok = dirFd >= 0;
    // The disk's files are those whose names are already DOS names; the rest
    // of the build folder (course.img, build files) is not on the drive.
    for (const auto& item : fs::directory_iterator(courseDisk, ec)) {
        if (!ok) break;
        std::string name = item.path().filename().string();
        auto canonical = Drive::Canonical(name);
        // A lower-case name differs from its canonical form and is skipped, as is a link, since
        // symlink_status does not follow it.
        if (!canonical || *canonical != name || !fs::is_regular_file(item.symlink_status(ec))) continue;
        if (!CopyInto(item.path(), dirFd, name)) {
            error = "cannot copy " + name + " to the drive";
            ok = false;
        }
    }
    if (ec && ok) {
        error = "cannot read " + courseDisk.string() + ": " + ec.message();
        ok = false;
    }
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    // The rename fails when a folder with files in it already has this name, so a drive in use is
    // not overwritten.
    if (ok && ::rename(temp.c_str(), folder.c_str()) != 0) {
        // Another start made the drive meanwhile: that one stands.
        ok = fs::is_directory(folder, ec);
        if (!ok) error = "cannot make " + folder.string() + ": " + std::strerror(errno);
        RemoveQuietly(temp);
        return ok;
    }
    if (!ok) {
        RemoveQuietly(temp);
        return false;
    }
    // Syncing the parent makes the new name itself last through a crash. A failure here does not
    // undo the drive, which is already in place.
    if (int parentFd = OpenDirectory(parent); parentFd >= 0) {
        ::fsync(parentFd);
        ::close(parentFd);
    }
    return true;
}

bool FreshDrive(const std::filesystem::path& folder, const std::filesystem::path& courseDisk,
                std::filesystem::path& keptAs, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    keptAs.clear();
    // Checked before anything moves: otherwise a missing course disk would leave the learner with
    // the old drive set aside and no new one.
    if (!fs::is_directory(courseDisk, ec)) {
        error = "the course disk is not at " + courseDisk.string();
        return false;
    }
    if (fs::exists(fs::symlink_status(folder, ec))) {
        std::time_t now = std::time(nullptr);
        std::tm local {};
        ::localtime_r(&now, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
        fs::path base = folder;
        // The += adds to the last part of the path, where / would start a new part, so the old
        // drive stays in the same parent folder and can be renamed there.
        base += std::string(".old-") + stamp;
        fs::path target = base;
        for (int n = 2; fs::exists(fs::symlink_status(target, ec)); ++n) {
            // Each try starts again from base, so the second candidate ends in "-2" and the next
            // in "-3", not in "-2-3".
            target = base;
            target += "-" + std::to_string(n);
        }
        if (::rename(folder.c_str(), target.c_str()) != 0) {
            error = "cannot move " + folder.string() + " aside: " + std::strerror(errno);
            return false;
        }
        // Set before the new drive is made, so the caller learns where the old one is even if
        // MakeDrive then fails.
        keptAs = target;
    }
    return MakeDrive(folder, courseDisk, error);
}

bool FreshDrive(const std::filesystem::path& folder, const std::filesystem::path& courseDisk,
                std::string& error) {
    std::filesystem::path keptAs;
    return FreshDrive(folder, courseDisk, keptAs, error);
}

// --- Folders inside the drive ----------------------------------------------

std::optional<Drive> Drive::Folder(std::string_view dosName) const {
    auto canonical = Canonical(dosName);
    if (!canonical || dirFd_ < 0) return std::nullopt;
    auto host = HostName(*canonical);
    if (!host) return std::nullopt;
    // O_NOFOLLOW with O_DIRECTORY refuses a link even when it points to a folder, so stepping
    // inside cannot leave the drive.
    int fd = ::openat(dirFd_, host->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // The new object owns fd and closes it, so it does not depend on this one staying alive.
    // Returning it moves the descriptor into the optional.
    Drive folder(fd, folder_ / *host);
    folder.simulated_ = simulated_;  // a host error made for a test holds in the folders too
    return folder;
}

bool Drive::FolderExists(std::string_view dosName) const {
    auto canonical = Canonical(dosName);
    if (!canonical || dirFd_ < 0) return false;
    auto host = HostName(*canonical);
    if (!host) return false;
    auto st = StatEntry(dirFd_, *host);
    return st && S_ISDIR(st->st_mode);
}

bool Drive::MakeFolder(std::string_view dosName) {
    auto canonical = Canonical(dosName);
    // HostName looks at every spelling, so "SUB" is refused when the host has "sub", which mkdirat
    // alone would allow on a file system that tells case apart.
    if (!canonical || dirFd_ < 0 || HostName(*canonical)) return false;
    if (::mkdirat(dirFd_, canonical->c_str(), 0777) != 0) return false;
    ::fsync(dirFd_);
    return true;
}

bool Drive::RemoveFolder(std::string_view dosName) {
    auto canonical = Canonical(dosName);
    if (!canonical || dirFd_ < 0) return false;
    auto host = HostName(*canonical);
    if (!host) return false;
    auto st = StatEntry(dirFd_, *host);
    if (!st || !S_ISDIR(st->st_mode)) return false;
    // The host removes only an empty folder, so nothing inside is ever deleted, including files
    // that have no DOS name.
    if (::unlinkat(dirFd_, host->c_str(), AT_REMOVEDIR) != 0) return false;
    ::fsync(dirFd_);
    return true;
}

std::vector<Drive::Entry> Drive::ListFolders(std::string_view pattern) const {
    std::vector<Entry> entries;
    auto wanted = Pattern(pattern);
    if (!wanted || dirFd_ < 0) return entries;
    std::map<std::string, std::string> hosts;
    for (const std::string& name : FolderNames(dirFd_)) {
        auto canonical = Canonical(name);
        if (!canonical || Upper(name) != *canonical) continue;
        auto [it, added] = hosts.emplace(*canonical, name);
        // The same choice as in List, and only then the kind test, so a DOS name shared by a file
        // and a folder shows in one of the two lists, not both.
        if (!added && it->second != *canonical && (name == *canonical || name < it->second)) it->second = name;
    }
    for (const auto& [canonical, host] : hosts) {
        std::string padded = Padded(canonical);
        bool match = true;
        for (std::size_t i = 0; i < 11 && match; ++i) match = (*wanted)[i] == '?' || (*wanted)[i] == padded[i];
        if (!match) continue;
        auto st = StatEntry(dirFd_, host);
        if (!st || !S_ISDIR(st->st_mode)) continue;
        entries.push_back({canonical, 0, st->st_mtime});
    }
    return entries;
}

std::time_t Drive::FolderTime() const {
    struct stat st {};
    // 0 stands for a time that could not be read.
    if (dirFd_ < 0 || ::fstat(dirFd_, &st) != 0) return 0;
    return st.st_mtime;
}

Drive Drive::Again() const {
    // A duplicate has its own number, so either object may be closed first. The two share a read
    // position, which does no harm because FolderNames opens the folder afresh. If duplicating
    // fails, the result is a drive that is not open.
    Drive again(dirFd_ < 0 ? -1 : ::fcntl(dirFd_, F_DUPFD_CLOEXEC, 0), folder_);
    again.simulated_ = simulated_;
    return again;
}
