// The practice PC's DOS: programs loaded and run (COM and relocatable MZ
// files, the program prefix, the environment), memory blocks, file handles
// over the drive, and the INT 20h and INT 21h services a small program calls.
//
// Memory: the blocks are chained as DOS chains them, a 16-byte header ('M',
// or 'Z' for the last; the owner's prefix segment, 0 when free; the size in
// paragraphs) before each. The command interpreter owns the block at 0A2B;
// the rest, up to 9FFF, is free until a program is loaded, which takes an
// environment block and then all the memory that is left: in a PC with
// nothing else loaded, its prefix is at 115E and its environment at 113E.
//
// Files: a file opened is read whole into memory and served from there; a
// file written is replaced on the drive, atomically, when it is closed (or
// when its program ends without closing it). Names go through the drive's
// rules: nothing outside the drive folder can be named.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dos/drive.h"
#include "machine/pc.h"

// DOS error codes, as AX holds them with the carry set.
namespace dos_error {
inline constexpr std::uint16_t kInvalidFunction = 0x01;
inline constexpr std::uint16_t kFileNotFound = 0x02;
inline constexpr std::uint16_t kPathNotFound = 0x03;
inline constexpr std::uint16_t kTooManyOpen = 0x04;
inline constexpr std::uint16_t kAccessDenied = 0x05;
inline constexpr std::uint16_t kInvalidHandle = 0x06;
inline constexpr std::uint16_t kMemoryBlocksDestroyed = 0x07;
inline constexpr std::uint16_t kInsufficientMemory = 0x08;
inline constexpr std::uint16_t kInvalidBlock = 0x09;
inline constexpr std::uint16_t kBadFormat = 0x0B;
inline constexpr std::uint16_t kInvalidAccess = 0x0C;
inline constexpr std::uint16_t kInvalidDrive = 0x0F;
inline constexpr std::uint16_t kNoMoreFiles = 0x12;
}  // namespace dos_error

// Where a program was loaded and how it starts.
struct LoadedProgram {
    bool ok = false;
    std::uint16_t error = 0;  // a DOS error code when not ok
    std::uint16_t prefix = 0;  // the program prefix's segment
    std::uint16_t cs = 0, ip = 0, ss = 0, sp = 0;
    std::uint32_t size = 0;  // bytes loaded (the load image of an MZ file)
};

class Dos : public PcServices {
public:
    static constexpr std::uint16_t kShellPrefix = 0x0A2B;  // the command interpreter's own
    static constexpr std::uint16_t kArenaStart = 0x0A2A;   // the first block header
    static constexpr std::uint16_t kMemoryTop = 0x9FFF;    // the first paragraph past the blocks

    Dos(Pc& pc, Drive& drive);
    ~Dos() override;

    Pc& pc() { return pc_; }
    Drive& drive() { return drive_; }

    // --- Programs (dos/loader.cpp; the prefix: dos/prefix.cpp) --------------
    // Loads a file of the drive as a program behind a new prefix, with this
    // command tail (what follows the name, at most 126 characters), and makes
    // it the running program (its parent: the running program, or the
    // command interpreter). Nothing runs yet and the CPU's registers are not
    // changed: the caller starts it (see Start). A file is relocatable when it
    // starts with "MZ", whatever its name. The prefix goes where the memory
    // lets it: at 115E when nothing else is loaded, so a debugger that loads
    // a file afresh (L) calls AbortAll() first. Any other file loads as a COM
    // program does, its bytes at 0100 (at most FEFD of them).
    LoadedProgram LoadProgram(std::string_view dosName, std::string_view tail);
    // The registers as DOS starts a loaded program: CS:IP, SS:SP, DS and ES
    // at the prefix, AX 0000, the rest as a real DOS leaves them.
    void Start(const LoadedProgram& program);
    // A prefix's parameters: `tail` as the command tail at 80h (126
    // characters at most, then 0D) and its first two names in the FCBs at
    // 5Ch and 6Ch, as EXEC leaves them (the debugger's N sets them anew).
    void SetCommandTail(std::uint16_t prefix, std::string_view tail);
    // A program prefix at `prefix`, the memory up to `end` its program's.
    // Callers rely on: every prefix has INT 20h at 0000, `end` at 0002 and
    // `tail` at 80h (126 characters at most, then 0D), the rest zero, which
    // is all the debugger's own segment has (no `environment`); the prefix
    // of a program DOS loads has the rest: the far call to DOS at 0005, the
    // vectors of INT 22h, 23h and 24h, the parent, the handles inherited
    // from it, `environment`, INT 21h and RETF at 0050, the FCBs.
    void BuildPrefix(std::uint16_t prefix, std::uint16_t end, std::string_view tail,
                     std::optional<std::uint16_t> environment);

    // Loads and runs a program to its end, or to a break: the exit code, or
    // nullopt for a program that did not start (`error` set) or was broken
    // off (`broken` set; its files are closed, its memory given back).
    struct RunResult {
        bool started = false;
        bool broken = false;
        std::uint16_t error = 0;
        std::uint8_t exitCode = 0;
    };
    RunResult Run(std::string_view dosName, std::string_view tail);

    // Ends every program now (a break, a graphics mode): their files closed
    // and written, their memory given back, the vectors as they were before
    // the first started.
    void AbortAll();
    // The system's own memory (vectors, BIOS and DOS data, the command
    // interpreter's block, the memory chain) is given back as it was when
    // the last program ends. The debugger holds it from its start: each
    // program it runs ends with it given back, and Release gives it back
    // once more, after ending every program, for the prompt.
    void HoldSystem();
    void ReleaseSystem();
    // Whether a program is loaded and not yet ended.
    bool ProgramRunning() const { return !processes_.empty(); }
    std::uint16_t CurrentPrefix() const { return processes_.empty() ? kShellPrefix : processes_.back().prefix; }
    // The exit code of the program that ended last (INT 21h 4Dh).
    std::uint8_t lastExitCode() const { return lastExit_; }

    // --- Folders and paths (dos/folders.cpp) -------------------------------
    // The names from the root that a DOS path ("SUB\FILE.TXT", "..\X",
    // "A:\SUB", ".") leads to from the current folder: the root itself is
    // no names. nullopt for another drive, a name that is no DOS name, an
    // empty name between two backslashes, or ".." above the root.
    std::optional<std::vector<std::string>> ResolvePath(std::string_view dosPath) const;
    // The same as one root-relative path: "SUB\FILE.TXT", "" for the root.
    std::optional<std::string> FullPath(std::string_view dosPath) const;
    // The current folder as 47h gives it: "SUB\INNER", "" at the root.
    std::string CurrentFolder() const;
    // CD, 3Bh: false (and the folder unchanged) when the path is no folder.
    bool ChangeFolder(std::string_view dosPath);
    // The current folder as a drive of its own (the root's: drive()), where
    // the debugger's N, L and W find their files.
    Drive& CurrentDrive() { return currentDrive_ ? *currentDrive_ : drive_; }
    // MD, 39h: false when the path's folder is missing, the name is taken,
    // or the new folder's path would be longer than DOS keeps (63).
    bool MakeFolder(std::string_view dosPath);
    // RD, 3Ah: an empty folder that is not the current one or the root.
    enum class RemoveResult : std::uint8_t { Removed, NotFound, Current };
    RemoveResult RemoveFolder(std::string_view dosPath);
    // The folder these root-relative names lead to, opened; nullopt when
    // one of them is no folder. The root gives a drive of its own too.
    std::optional<Drive> OpenFolder(const std::vector<std::string>& names) const;
    // A root-relative file path's file: read, written, removed, looked at.
    std::optional<std::vector<std::uint8_t>> ReadPath(const std::string& path) const;
    bool WritePath(const std::string& path, std::span<const std::uint8_t> bytes);
    bool RemovePath(const std::string& path);
    bool ExistsPath(const std::string& path) const;
    // Whether the folder of a path takes new files now.
    bool WritablePath(const std::string& path);
    bool FolderPathExists(const std::string& path) const;
    // Renames a file, moving it when `to` names another folder of the drive
    // (as 56h may; REN keeps it in its folder).
    bool RenamePath(const std::string& from, const std::string& to);
    std::optional<Drive::Entry> EntryOfPath(const std::string& path) const;
    // What DIR and 36h show as free: the 360 KB course disk's 354 clusters
    // of 1024 bytes less those its files and folders would take there.
    std::uint16_t FreeClusters() const;
    static constexpr std::uint16_t kDiskClusters = 354;

    // --- Redirection (dos/redirect.cpp) -------------------------------------
    // The command interpreter's handle 0 (input) or 1 (output), which the
    // programs it starts inherit, on a file of the drive (a root-relative
    // path, made anew or, with `append`, added to) or a device, until
    // RestoreStandard. False when the file cannot be opened or made.
    bool RedirectStandard(int handle, std::string_view dosName, bool append);
    // The handle as it was before the last RedirectStandard of it; the
    // file it was on is written to the drive.
    void RestoreStandard(int handle);
    bool OutputRedirected();
    // 01h, 06h (DL=FFh), 07h, 08h, 0Ah and 0Bh when standard input is a
    // file: they read it, not the keyboard. False when they are not these
    // or input is not redirected.
    bool StandardInputService(std::uint8_t function);
    // What the command interpreter writes to its standard output.
    void ShellOutput(std::string_view text);
    // A byte to the console's screen as DOS writes it: a tab as blanks to
    // the next column of eight; Ctrl-S and Ctrl-P typed meanwhile act.
    void Screen(std::uint8_t c);

    // --- The clock (dos/clock.cpp) ------------------------------------------
    // The host's local time, moved by what DATE, TIME, 2Bh and 2Dh set: an
    // offset kept for the session (the host's clock is never changed).
    struct Clock {
        std::tm local{};
        int hundredths = 0;
    };
    Clock ClockNow() const;
    // A new date (year 1980-2099, month, day) or time of day (hour, minute,
    // second, hundredths); false, and nothing changed, when it is no date or
    // time.
    bool SetDate(int year, int month, int day);
    bool SetTime(int hour, int minute, int second, int hundredths);

        // PcServices
    bool Service(std::uint8_t number, Pc& pc) override;
    bool ServeAtOnce(std::uint8_t number, Pc& pc) override;
    void EndProgram(Pc& pc, std::uint8_t code) override;

    // The message a divide error prints when no program handles it.
    static constexpr std::string_view kDivideMessage = "\r\nDivide overflow\r\n";

private:
    // An open file: the device it is, or a file's bytes held in memory.
    struct OpenFile {
        enum Kind : std::uint8_t { Console, Printer, Aux, Null, File } kind = File;
        std::string name;  // canonical, for a file
        std::vector<std::uint8_t> bytes;
        std::uint32_t position = 0;
        std::uint8_t mode = 2;  // 0 read, 1 write, 2 both
        bool dirty = false;
        int references = 0;
        std::uint64_t room = 0;  // how big the disk lets it grow, as last seen
    };
    struct Process {
        std::uint16_t prefix = 0;
        std::uint16_t environment = 0;
        // Where the parent's INT 21h 4Bh call waits (SS:SP of its frame), and
        // its registers, for EXEC; unused for a program the prompt started.
        bool exec = false;
        Registers parent{};
        std::vector<std::uint8_t> vectors;  // the table as it was when it started
        std::uint16_t dtaSegment = 0, dtaOffset = 0x80;
    };

    // The dispatch of INT 21h and its small services (dos/dos.cpp).
    void Int21();
    // Guest strings.
    std::string AsciiZ(std::uint16_t segment, std::uint16_t offset, std::size_t max = 128) const;
    std::optional<std::string> FileName(std::uint16_t segment, std::uint16_t offset, bool* device = nullptr) const;
    void Output(std::uint8_t c);  // to standard output, as DOS's character output does
    // A key for 01, 06, 07 and 08: a key without a character comes as 00,
    // and its scan code at the next call.
    std::optional<std::uint8_t> NextInputByte(bool wait);
    // Ctrl-C while 01, 08 or 0A waited: "^C", then INT 23h.
    void BreakInCall();
    bool SetClock(std::uint8_t function);  // 2Bh, 2Dh from the registers (dos/clock.cpp)

    // Loading, EXEC and the end of a program (dos/loader.cpp).
    void Terminate(std::uint8_t code);
    // True when the child runs now; false when the call failed (and returns).
    bool ExecService();
    std::vector<std::uint8_t> BuildEnvironment(std::string_view programName) const;
    // The vectors, the BIOS's and DOS's data, the command interpreter's
    // block and the header of the free block after it.
    static constexpr std::uint32_t kSystemBytes = (0x113D + 1) * 16;
    std::vector<std::uint8_t> SaveSystem() const;
    void RestoreSystem();

    // The program prefix (dos/prefix.cpp).
    void WriteTail(std::uint16_t prefix, std::string_view tail);  // at 80h, without the FCBs

    // Memory blocks (dos/memory_chain.cpp).
    std::optional<std::uint16_t> Allocate(std::uint16_t paragraphs, std::uint16_t owner, std::uint16_t* largest);
    bool FreeBlock(std::uint16_t segment);
    bool Resize(std::uint16_t segment, std::uint16_t paragraphs, std::uint16_t* largest);
    void FreeOwnedBy(std::uint16_t owner);
    void MergeFree();
    bool ValidBlock(std::uint16_t segment) const;
    void MemoryService(std::uint8_t function);  // 48h, 49h, 4Ah

    // Handles (dos/handles.cpp): the running program's table in its prefix
    // at 18h.
    int NewHandle(int fileIndex);
    OpenFile* FileOf(std::uint16_t handle);
    bool OutputIsConsole() const;  // standard output on CON, not redirected
    // False when the file could not be stored on the drive (closed anyway).
    bool CloseHandle(std::uint16_t handle);
    void CloseAll(std::uint16_t prefix);
    bool Flush(OpenFile& file);
    int OpenSlot();
    void PutByte(OpenFile& file, std::uint8_t c);  // one byte written to an open file or device (dos/redirect.cpp)
    void OpenFileService(bool create);
    OpenFile* FileToTransfer(bool write);  // for 3Fh and 40h, or failed
    void ReadService();
    void WriteService();
    void SeekService();
    void HandleService(std::uint8_t function);  // 3Eh, 44h, 45h, 46h, 57h

    // The searches and the folder services (dos/folders.cpp).
    void FindService(bool first);
    void FolderService(std::uint8_t function);  // 39h MD, 3Ah RD, 3Bh CD

    // The FCB calls (dos/fcb.cpp): true when `function` is one of them.
    bool FcbService(std::uint8_t function);
    void ParseNameService();  // 29h
    static std::uint32_t FcbKey(std::uint16_t segment, std::uint16_t offset);

    Pc& pc_;
    Drive& drive_;
    std::vector<OpenFile> files_;  // the system's open files; 0 AUX, 1 CON, 2 PRN
    std::vector<Process> processes_;
    std::uint8_t lastExit_ = 0;
    std::uint8_t lastEndType_ = 0;
    std::string consoleInput_;  // a line read from CON not yet handed out
    std::optional<std::vector<std::uint8_t>> system_;  // kSystemBytes from 0000:0000
    bool systemHeld_ = false;
    std::optional<std::uint8_t> pendingScan_;  // the second byte of an extended key
    std::uint8_t breakFlag_ = 0;  // INT 21h 33h's, off at the start as in DOS
    std::vector<std::string> current_;  // the current folder's names from the root
    std::optional<Drive> currentDrive_;  // it opened, when it is not the root
    std::vector<std::string> searchFolders_;  // the folders of 4Eh searches, by number
    std::map<std::uint32_t, OpenFile> fcbFiles_;  // files FCBs opened, by the FCB's address
    std::string fcbSearch_;                       // 11h's eleven places, for 12h
    std::string fcbSearchFolder_;
    std::size_t fcbSearchIndex_ = 0;
    bool fcbSearchExtended_ = false;
    std::uint8_t fcbSearchAttribute_ = 0;
    std::int64_t clockOffset_ = 0;  // microseconds DATE and TIME moved the clock by
    std::vector<std::pair<int, std::uint8_t>> savedStandard_;  // handle entries a redirection replaced, innermost last
};
