// Drive A: of the practice PC: one folder on the host, seen through DOS
// names only.
//
// A guest program, the A> prompt and the debugger reach files only through
// this class, and it keeps them inside the folder:
//
//  - Names are DOS names: an optional "A:", at most one leading backslash
//    (this folder itself), then 1 to 8 characters, and an
//    optional dot with 0 to 3 more. Letters are upper-cased. Anything else is
//    refused: "..", "/" or "\" inside the name, another drive letter,
//    spaces, control characters, characters above 7Eh, wildcards (except in
//    a List pattern), names that are too long (never cut short, so a write
//    can never land on another file than the one named).
//  - The devices CON, PRN, NUL, AUX, COM1 to COM4, LPT1 to LPT3 and CLOCK$
//    (with or without an extension or a trailing colon, in any folder:
//    "NUL.TXT", "PRN:", "\X\CLOCK$") are recognised by Device and are
//    never files: Canonical refuses them and no call here touches a file for
//    them. The caller serves the device.
//  - Every file is opened relative to a descriptor of the folder (openat),
//    with O_NOFOLLOW and O_NONBLOCK, and must turn out to be a regular file:
//    a symbolic link, a folder, a pipe or a device node in the folder is not
//    a file of the drive. It is neither read, written through, removed nor
//    renamed, and List leaves it out.
//  - Write replaces a file atomically: the bytes go to a temporary file in
//    the folder (a name no DOS name can have, so DIR never shows it), are
//    synced, then renamed over the old file. An interrupted run leaves either
//    the old file or the new one, never half of one. A temporary file that a
//    killed run left behind is removed when a drive is next opened (one
//    whose writer may still run, after an hour).
//  - A file of the drive that is hard-linked from elsewhere is written or
//    appended to as a new file of the drive; the other name keeps its bytes.
//  - A folder inside is reached by Folder, one DOS name at a time, as a
//    Drive of its own under the same rules; the DOS above resolves a path
//    ("..", "\") to those names first, so no path leads out.
//  - Host files whose names are not DOS names (long names, dot files) are
//    invisible. A host file whose name is a DOS name in another case
//    ("mirka.com") is the drive's MIRKA.COM. Where several host files are
//    the same DOS name, the drive shows one (the upper-case one, else the
//    first by name); Remove removes them all, and Rename refuses them, so
//    that another never steps into the place of the one shown.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class Drive {
public:
    // The largest file Read hands back; a bigger host file reads as missing
    // rather than filling the host's memory.
    static constexpr std::uint64_t kMaxFileSize = 16u << 20;

    // Opens the folder that is drive A:. When it cannot be opened the drive
    // is empty and every call fails (see Ok).
    explicit Drive(std::filesystem::path folder);
    ~Drive();
    Drive(const Drive&) = delete;
    Drive& operator=(const Drive&) = delete;
    Drive(Drive&& other) noexcept;
    Drive& operator=(Drive&& other) noexcept;

    bool Ok() const { return dirFd_ >= 0; }
    const std::filesystem::path& Folder() const { return folder_; }

    // A DOS file name ("A:mirka.com", "\MIRKA.COM", "mirka.") as the drive's
    // canonical upper-case 8.3 name ("MIRKA.COM", "MIRKA"), or nullopt for a
    // bad name, a path, another drive, a wildcard or a device.
    static std::optional<std::string> Canonical(std::string_view dosName);
    // The device a name stands for ("CON", "NUL", "PRN", "AUX", "COM1" to
    // "COM4", "LPT1" to "LPT3", "CLOCK$"): the last part of the name, in any
    // folder, with or without an extension or a trailing colon, in either
    // case. nullopt for a name that is no device.
    static std::optional<std::string> Device(std::string_view dosName);
    static bool IsDevice(std::string_view dosName);
    // A List pattern ("*.*", "A:MIRKA.*", "?ONDI.COM", "*") as its eleven
    // characters of name and extension with '?' for each wildcard place, as
    // DOS matches them: '*' fills the rest of its part with '?', a missing
    // extension is a blank one. nullopt for a pattern that is not a name.
    static std::optional<std::string> Pattern(std::string_view dosPattern);

    // The whole file, or nullopt when the name is bad, the file is missing,
    // not a regular file, or larger than kMaxFileSize.
    std::optional<std::vector<std::uint8_t>> Read(std::string_view dosName) const;
    // Makes or replaces the file with exactly these bytes, atomically (see
    // above). The old file's read, write and run permissions are kept. False when the name is bad
    // or names something that is not a regular file, or the host fails
    // (the old file is then unchanged).
    bool Write(std::string_view dosName, std::span<const std::uint8_t> bytes);
    // Adds bytes at the end of the file, making it if missing (the printer's
    // PRINTER.TXT). Not atomic: an interrupted append keeps what came before.
    bool Append(std::string_view dosName, std::span<const std::uint8_t> bytes);
    // Removes a regular file, with every other host file that is the same
    // DOS name in another case.
    bool Remove(std::string_view dosName);
    // Renames a regular file; false if `to` already exists (as DOS's REN),
    // or when another host file is the same DOS name as `from`. With
    // `into`, a folder of the same drive, the file moves there (INT 21h 56h).
    bool Rename(std::string_view from, std::string_view to, const Drive* into = nullptr);
    // True when the name is a regular file of the drive.
    bool Exists(std::string_view dosName) const;

    struct Entry {
        std::string name;       // canonical: "MIRKA.COM"
        std::uint32_t size;     // bytes (a host file over 4 GB shows FFFFFFFF)
        std::time_t time;       // last written, seconds since the epoch
    };
    // The regular files whose names match the pattern (see Pattern), sorted
    // by name, so DIR shows them in the same order every time.
    std::vector<Entry> List(std::string_view pattern = "*.*") const;
    // The room left for files on the host's file system (DIR's "bytes
    // free"), or nullopt when the drive is not open.
    std::optional<std::uint64_t> FreeBytes() const;

    // Why the last Write, Append, Remove or Rename failed, as DOS tells it:
    // a drive that takes no writes, a full disk, a folder removed from the
    // host while open, or another cause (a bad name, a missing file).
    enum class Failure : std::uint8_t { None, ReadOnly, Full, Gone, Other };
    Failure LastFailure() const { return failure_; }
    // The last failure of a folder opened from this one, taken as this one's,
    // so that the caller of a path in a folder is told it as for the root.
    void TakeFailureOf(const Drive& folder) { failure_ = folder.failure_; }
    // The folder was removed from the host after the drive opened it.
    bool Gone() const;
    // Whether the folder takes new files now (a file made and removed).
    bool Writable();
    // The last failure as the learner is told it: DOS's words for a drive
    // that takes no writes and a full disk, what to do when the folder is
    // gone (two lines); empty for any other.
    std::string Explain() const;
    // For tests: from now on the calls that would change the folder fail
    // with this host error before touching it, as a read-only (EROFS) or a
    // full (ENOSPC) file system makes them fail: a full one still takes an
    // empty file and a removal, and has no bytes free. 0 ends it.
    void SimulateHostError(int error) { simulated_ = error; }
    // --- Folders inside the drive ------------------------------------------
    // A folder of the drive is a real host folder under this one, named by
    // one DOS name (MD, CD, RD and INT 21h 39h-3Bh). It is opened relative
    // to this folder's descriptor with O_NOFOLLOW, one name at a time, so a
    // link never leads out, and ".." is never a name: the caller resolves a
    // path to its names from the root first.
    //
    // The folder `dosName` of this one as a drive of its own (its files, its
    // folders), or nullopt when it is no folder here.
    std::optional<Drive> Folder(std::string_view dosName) const;
    // This folder once more, through the descriptor already open.
    Drive Again() const;
    bool FolderExists(std::string_view dosName) const;
    // Makes a new folder; false when the name is taken (by a file or a
    // folder) or bad.
    bool MakeFolder(std::string_view dosName);
    // Removes a folder that holds nothing at all on the host; false
    // otherwise (a file the drive does not show keeps it too).
    bool RemoveFolder(std::string_view dosName);
    // The folders whose names match the pattern, sorted by name (size 0).
    std::vector<Entry> ListFolders(std::string_view pattern = "*.*") const;
    // When this folder was last changed.
    std::time_t FolderTime() const;

private:
    // A drive on a folder already opened (Folder); it takes the descriptor.
    Drive(int dirFd, std::filesystem::path folder) : folder_(std::move(folder)), dirFd_(dirFd) {}

    // The host name in the folder of the drive's file `canonical`: the name
    // itself if present, else a host name that upper-cases to it.
    std::optional<std::string> HostName(const std::string& canonical) const;

    // Records why a call failed (0: it did not) and answers whether it did not.
    bool Outcome(int error);
    static bool FullError(int error);
    // The error a test has the host give for a call (0: none).
    int Simulated(bool storesBytes) const;

    std::filesystem::path folder_;
    int dirFd_ = -1;
    Failure failure_ = Failure::None;
    int simulated_ = 0;
};

// The drive folder `pc` uses when not told another: $XDG_DATA_HOME (when set
// to an absolute path), else ~/.local/share, then debug-course/practice/drive-a
// (a folder of its own, apart from what an install puts in debug-course/).
// Empty when neither can be found (no HOME).
std::filesystem::path DefaultDriveFolder();

// Makes `folder` (and the folders above it) when it does not exist, as a
// copy of the regular files in `courseDisk` (the build's disk folder). An
// existing folder is left as it is. The copy is made in a temporary folder
// beside it and renamed into place, so an interrupted start never leaves a
// half-made drive. False with `error` set when it cannot be made.
bool MakeDrive(const std::filesystem::path& folder, const std::filesystem::path& courseDisk,
               std::string& error);

// A fresh disk: moves an existing `folder` aside to a dated name beside it
// ("drive-a.old-2026-12-24-0931", with a number added if that is taken;
// nothing is deleted), then makes a new one from `courseDisk`. `keptAs` is
// set to where the old folder went (empty if there was none).
bool FreshDrive(const std::filesystem::path& folder, const std::filesystem::path& courseDisk,
                std::filesystem::path& keptAs, std::string& error);
bool FreshDrive(const std::filesystem::path& folder, const std::filesystem::path& courseDisk,
                std::string& error);
