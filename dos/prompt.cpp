#include "dos/prompt.h"

#include <time.h>

#include <algorithm>
#include <utility>
#include <cstdio>
#include <ctime>

#include "dos/check.h"
#include "dos/upper.h"

namespace {

// The first word of the arguments, and what follows it.
std::pair<std::string, std::string_view> FirstWord(std::string_view s) {
    s = Trim(s);
    std::size_t end = s.find_first_of(" \t");
    if (end == std::string_view::npos) return {std::string(s), {}};
    return {std::string(s.substr(0, end)), Trim(s.substr(end))};
}

bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// "MIRKA.COM" as DIR shows it: the name in 8 places, the extension in 3.
std::string DirName(const std::string& name) {
    std::size_t dot = name.find('.');
    std::string base = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    base.resize(8, ' ');
    ext.resize(3, ' ');
    return base + " " + ext;
}

constexpr const char* kHelp[] = {
    "Commands of the A> prompt (drive A: is the practice PC's disk):",
    "  DIR [names]       the files on the disk (DIR *.COM: the programs; /W, /P)",
    "  TYPE name         a text file on the screen",
    "  COPY from to      a copy of a file under another name (to PRN: printed)",
    "  DEL name          removes files (also ERASE); DEL *.* asks first",
    "  REN old new       gives a file a new name",
    "  MD, CD, RD name   makes a folder, goes into it (CD .. back out), removes it",
    "  DATE, TIME        the clock; a new date or time holds until pc ends",
    "  CLS               clears the screen",
    "  VER               the version of DOS",
    "  DEBUG [name]      the debugger, on a file of the disk",
    "  CHECK             the course's exercises on the disk, and which are done",
    "                    (a program CHECK.COM on the disk runs in its stead)",
    "  EXIT              leaves the practice PC",
    "  name [arguments]  runs the program NAME.COM or NAME.EXE, or NAME.BAT: a batch",
    "                    file (ECHO, REM, PAUSE, GOTO, IF, SHIFT, CALL, %1 to %9)",
    "  command > file    its output to a file (>> adds to it); < file: its input;",
    "                    one | another: the first one's output is the other's input",
    "Keys: Ctrl-C is Ctrl-Break, it stops a running program. Ctrl-S or Pause holds",
    "the output until the next key. Ctrl-P turns the printer's echo on and off; F12",
    "stands for SHIFT + PrtSc and prints the screen. The printer is PRINTER.TXT.",
    "Editing a line: F1 or RIGHT copies a character of the line before, F3 the",
    "rest, F2 and a character copies up to it, F4 and a character skips up to it,",
    "DEL skips one, INS inserts, F5 makes the line the one to copy from, ESC starts",
    "again, LEFT or BACKSPACE erases; Ctrl-D, Ctrl-F, Ctrl-A and Ctrl-S stand for",
    "F1, F3, ESC and BACKSPACE.",
    "A fresh disk: EXIT, then start pc --fresh (the old disk is kept, dated).",
    "F9 shows the course's page read last over the PC, and F9 again (or Q) gives",
    "the PC back as it was; at the page's prompt a chapter's number (6) goes there.",
};

}  // namespace

void Prompt::Line(std::string_view text) {
    Out(text);
    Out("\r\n");
}

// After a command DOS writes one CR LF before the prompt: a blank row after
// output that ended its line, none after output that stopped mid-row.
void Prompt::ShowPrompt() {
    if (blankBefore_ || pc_.cursorColumn() != 1) pc_.Print("\r\n");
    blankBefore_ = false;
    pc_.Print("A>");
}

int Prompt::Run() {
    Line("Practice PC: an 8086 with a small DOS, on drive A:. HELP: commands. F9: course.");
    blankBefore_ = true;
    for (;;) {
        ShowPrompt();
        auto line = pc_.ReadLine(126, true);
        if (!line) {
            pc_.TakeBreak();
            pc_.Print("^C\r\n");
            continue;
        }
        if (!Execute(*line)) return 0;
    }
}

bool Prompt::Execute(std::string_view typed) {
    std::string_view line = Trim(typed);
    if (line.empty()) return true;
    blankBefore_ = true;
    if (line.find_first_of("<>|") != std::string_view::npos) return ExecuteRedirected(line);
    // The command word ends at a blank, or where a switch or a name's path
    // would begin ("DIR/W", "TYPE\FILE").
    std::size_t end = line.find_first_of(" \t/\\");
    if (end == 0) end = line.find_first_of(" \t");
    std::string word = Upper(line.substr(0, end));
    // "CD..", "MD.X": the folder commands end at a dot too.
    for (std::string_view command : {"CD", "CHDIR", "MD", "MKDIR", "RD", "RMDIR"}) {
        if (word.size() > command.size() && word.starts_with(command) && word[command.size()] == '.') {
            end = command.size();
            word = std::string(command);
        }
    }
    std::string_view rest = end == std::string_view::npos ? std::string_view{} : line.substr(end);
    std::string_view arguments = Trim(rest);

    // ECHO keeps the blanks at the end of its message, as DOS does.
    std::string_view whole = typed.substr(typed.find_first_not_of(" \t"));
    std::string_view echoed = end == std::string_view::npos ? std::string_view{} : whole.substr(end);
    if (BatchCommand(word, echoed, arguments)) return !std::exchange(exitRequested_, false);
    if (word == "EXIT") return false;
    if (dos_.drive().Gone()) {  // every command would fail, each its own way
        Line(dos_.drive().Explain());
        return true;
    }
    if (word == "CLS") {
        pc_.ClearScreen();
        blankBefore_ = false;
    } else if (word == "VER") {
        Out("\r\nPractice PC DOS version 3.30\r\n");
    } else if (word == "HELP") {
        Help();
    } else if (word == "CHECK" && !ProgramCheckOnDrive(dos_.drive())) {
        RunCheck(pc_, dos_.drive());
    } else if (word == "DIR") {
        Dir(arguments);
    } else if (word == "TYPE") {
        Type(arguments);
    } else if (word == "COPY") {
        Copy(arguments);
    } else if (word == "DEL" || word == "ERASE") {
        Delete(arguments);
    } else if (word == "REN" || word == "RENAME") {
        Rename(arguments);
    } else if (word == "DATE") {
        Date(arguments);
    } else if (word == "TIME") {
        Time(arguments);
    } else if (word == "CD" || word == "CHDIR") {
        ChangeFolder(arguments);
    } else if (word == "MD" || word == "MKDIR") {
        MakeFolder(arguments);
    } else if (word == "RD" || word == "RMDIR") {
        RemoveFolder(arguments);
    } else if (word.size() == 2 && word[1] == ':') {
        if (word[0] != 'A') Line(kInvalidDrive);
        blankBefore_ = false;
    } else if (std::string program = ProgramWord(line); !RunProgram(program, line.substr(program.size()))) {
        Line(kBadCommand);
    }
    return !std::exchange(exitRequested_, false);
}

// HELP fills more than a screen: it holds after a screenful, as DIR /P does,
// so that its first lines can be read (on a terminal of 24 rows too).
void Prompt::Help() {
    constexpr int kPage = 22;
    int rows = 0;
    for (const char* line : kHelp) {
        if (rows == kPage) {
            pc_.Print("Strike a key when ready . . . ");
            auto key = pc_.ReadKey(true);
            pc_.Print("\r\n");
            if (!key || pc_.BreakPending()) return;
            rows = 0;
        }
        Line(line);
        ++rows;
    }
}

namespace {

// Another drive's letter before a name: there is only A:.
bool OtherDrive(std::string_view name) {
    return name.size() >= 2 && name[1] == ':' && name[0] != 'A' && name[0] != 'a';
}

// A name's folder part (up to its last backslash, or its "A:") and the rest.
std::pair<std::string, std::string> SplitFolder(const std::string& path) {
    std::size_t cut = path.rfind('\\');
    if (cut == std::string::npos) {
        if (path.size() >= 2 && path[1] == ':') return {path.substr(0, 2), path.substr(2)};
        return {"", path};
    }
    // "\NAME": the root; "A:\NAME" likewise; "SUB\NAME": the folder SUB.
    std::string folder = path.substr(0, cut);
    if (folder.empty() || (folder.size() == 2 && folder[1] == ':')) folder += '\\';
    return {folder, path.substr(cut + 1)};
}

}  // namespace

void Prompt::Dir(std::string_view argument) {
    // The switches, anywhere among the names: /W wide, /P a page at a time.
    bool wide = false, paged = false;
    std::string filespec;
    // Words that follow a slash are switches.
    std::size_t at = 0;
    while (at < argument.size()) {
        while (at < argument.size() && (argument[at] == ' ' || argument[at] == '\t')) ++at;
        if (at >= argument.size()) break;
        bool isSwitch = argument[at] == '/';
        if (isSwitch) ++at;
        std::size_t end = argument.find_first_of(" \t/", at);
        if (end == std::string_view::npos) end = argument.size();
        std::string word = Upper(argument.substr(at, end - at));
        if (isSwitch) {
            if (word == "W") {
                wide = true;
            } else if (word == "P") {
                paged = true;
            } else {
                Line("Invalid switch - /" + word);
                return;
            }
        } else if (filespec.empty()) {
            filespec = std::string(argument.substr(at, end - at));
        }
        at = end;
    }
    if (OtherDrive(filespec)) {
        Line(kInvalidDrive);
        return;
    }
    // A folder named alone lists all of it; otherwise the last name is the
    // pattern, NAME meaning NAME.* and .EXT meaning *.EXT, as in DOS.
    std::optional<std::string> folder;
    std::string pattern = "*.*";
    if (filespec.empty()) {
        folder = dos_.CurrentFolder();
    } else if (auto full = HasWildcard(filespec) ? std::nullopt : dos_.FullPath(filespec);
               full && dos_.FolderPathExists(*full)) {
        folder = full;
    } else {
        auto [folderPart, namePart] = SplitFolder(filespec);
        folder = folderPart.empty() ? std::optional<std::string>(dos_.CurrentFolder()) : dos_.FullPath(folderPart);
        pattern = namePart;
        if (!pattern.empty() && pattern[0] == '.') pattern = "*" + pattern;
        if (pattern.find('.') == std::string::npos) pattern += ".*";
        if (folder && !dos_.FolderPathExists(*folder)) folder.reset();
    }
    if (!folder) {
        Line("Path not found");
        return;
    }
    struct Shown {
        std::string name;
        bool folder;
        std::uint32_t size;
        std::time_t time;
    };
    std::vector<Shown> shown;
    std::vector<std::string> names;
    for (std::size_t from = 0; !folder->empty() && from <= folder->size();) {
        std::size_t end = std::min(folder->find('\\', from), folder->size());
        names.push_back(folder->substr(from, end - from));
        from = end + 1;
    }
    auto opened = dos_.OpenFolder(names);
    auto wanted = Drive::Pattern(pattern);
    if (opened && wanted) {
        if (!names.empty()) {
            for (std::string dots : {".", ".."}) {
                std::string padded = dots;
                padded.resize(11, ' ');
                bool match = true;
                for (std::size_t i = 0; i < 11 && match; ++i) match = (*wanted)[i] == '?' || (*wanted)[i] == padded[i];
                if (match) shown.push_back({dots, true, 0, opened->FolderTime()});
            }
        }
        std::size_t dots = shown.size();
        for (const Drive::Entry& e : opened->ListFolders(pattern)) shown.push_back({e.name, true, 0, e.time});
        for (const Drive::Entry& e : opened->List(pattern)) shown.push_back({e.name, false, e.size, e.time});
        std::sort(shown.begin() + static_cast<std::ptrdiff_t>(dots), shown.end(),
                  [](const Shown& a, const Shown& b) { return a.name < b.name; });
    }

    int rows = 0;  // rows since the last pause
    auto row = [&](const std::string& text) {
        Line(text);
        if (paged && ++rows >= 23) {
            pc_.Print("Strike a key when ready . . . ");
            auto key = pc_.ReadKey(true);
            pc_.Print("\r\n");
            rows = 0;
            if (!key) return false;
        }
        return !pc_.BreakPending();
    };
    if (!row("") || !row(" Volume in drive A is COURSE") || !row(" Directory of  A:\\" + *folder) || !row(""))
        return;
    if (shown.empty()) {
        Line("File not found");
        return;
    }
    if (wide) {
        std::string text;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            if (!text.empty()) text += "    ";
            text += DirName(shown[i].name);
            if (i % 5 == 4 || i + 1 == shown.size()) {
                if (!row(text)) return;
                text.clear();
            }
        }
    } else {
        for (const Shown& e : shown) {
            std::tm t{};
            localtime_r(&e.time, &t);
            int hour = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
            char size[16];
            if (e.folder) {
                std::snprintf(size, sizeof size, "%-9s", "<DIR>");
            } else {
                std::snprintf(size, sizeof size, "%9lu", static_cast<unsigned long>(e.size));
            }
            std::string name = e.name == "." || e.name == ".." ? e.name + std::string(12 - e.name.size(), ' ')
                                                               : DirName(e.name);
            char text[96];
            std::snprintf(text, sizeof text, "%s %s  %2d-%02d-%02d  %2d:%02d%c", name.c_str(), size, t.tm_mon + 1,
                          t.tm_mday, t.tm_year % 100, hour, t.tm_min, t.tm_hour < 12 ? 'a' : 'p');
            if (!row(text)) return;
        }
    }
    char text[96];
    std::snprintf(text, sizeof text, "%9zu File(s) %9lu bytes free", shown.size(),
                  static_cast<unsigned long>(dos_.FreeClusters()) * 1024ul);
    Line(text);
}

void Prompt::Type(std::string_view argument) {
    if (argument.empty()) {
        Line("Required parameter missing");
        return;
    }
    std::string name = FirstWord(argument).first;
    if (OtherDrive(name)) {
        Line(kInvalidDrive);
        return;
    }
    auto path = dos_.FullPath(name);
    auto bytes = path && !path->empty() ? dos_.ReadPath(*path) : std::nullopt;
    if (!bytes) {
        Line("File not found - " + Upper(name));
        return;
    }
    std::size_t shown = 0;
    for (std::uint8_t c : *bytes) {
        if (c == 0x1A) break;  // the end of a DOS text file
        if (++shown % 4096 == 0) pc_.Show();  // a long file is seen as it goes
        if (dos_.OutputRedirected()) {
            dos_.ShellOutput(std::string(1, static_cast<char>(c)));
        } else {
            dos_.Screen(c);
        }
        if (pc_.BreakPending()) return;
    }
}

void Prompt::Copy(std::string_view arguments) {
    auto [from, rest] = FirstWord(arguments);
    std::string to = FirstWord(rest).first;
    if (from.empty()) {
        Line("Required parameter missing");
        return;
    }
    if (OtherDrive(from) || OtherDrive(to)) {
        Line(kInvalidDrive);
        Line("        0 File(s) copied");
        return;
    }
    auto source = dos_.FullPath(from);
    auto bytes = source && !source->empty() ? dos_.ReadPath(*source) : std::nullopt;
    if (!bytes) {
        Line("File not found - " + Upper(from));
        Line("        0 File(s) copied");
        return;
    }
    std::string sourceName = SplitFolder(*source).second;
    if (auto device = Drive::Device(to)) {  // the others (NUL, AUX, ...) take the bytes and keep none
        if (*device == "PRN" || device->rfind("LPT", 0) == 0) {
            for (std::uint8_t c : *bytes) pc_.PrintByte(c);
        } else if (*device == "CON") {
            // Through the console as TYPE writes: Ctrl-S holds it, Ctrl-P
            // echoes it to the printer, a break ends the copy.
            std::size_t shown = 0;
            for (std::uint8_t c : *bytes) {
                if (++shown % 4096 == 0) pc_.Show();
                dos_.Screen(c);
                if (pc_.BreakPending()) return;
            }
            pc_.Print("\r\n");
        }
        Line("        1 File(s) copied");
        return;
    }
    // No target, a drive or a folder: the same name there.
    std::optional<std::string> target;
    if (to.empty()) {
        target = dos_.FullPath(sourceName);
    } else if (auto full = dos_.FullPath(to); full && dos_.FolderPathExists(*full)) {
        target = full->empty() ? sourceName : *full + "\\" + sourceName;
    } else {
        target = full;
    }
    if (!target || target->empty() || !dos_.FolderPathExists(SplitFolder(*target).first)) {
        Line("Invalid file name");
        Line("        0 File(s) copied");
        return;
    }
    if (*target == *source) {
        Line("File cannot be copied onto itself");
        Line("        0 File(s) copied");
        return;
    }
    if (!dos_.WritePath(*target, *bytes)) {
        std::string why = dos_.drive().Explain();
        Line(why.empty() ? "File creation error" : why);
        Line("        0 File(s) copied");
        return;
    }
    Line("        1 File(s) copied");
}

void Prompt::Delete(std::string_view argument) {
    if (argument.empty()) {
        Line("Required parameter missing");
        return;
    }
    std::string filespec = FirstWord(argument).first;
    if (OtherDrive(filespec)) {
        Line(kInvalidDrive);
        return;
    }
    // A folder named alone: all the files in it.
    if (auto full = HasWildcard(filespec) ? std::nullopt : dos_.FullPath(filespec); full && dos_.FolderPathExists(*full))
        filespec = full->empty() ? "\\*.*" : "\\" + *full + "\\*.*";
    if (!HasWildcard(filespec)) {
        auto path = dos_.FullPath(filespec);
        if (!path || path->empty() || !dos_.RemovePath(*path)) Line(RemoveError());
        return;
    }
    auto [folderPart, pattern] = SplitFolder(filespec);
    auto folder = folderPart.empty() ? std::optional<std::string>(dos_.CurrentFolder()) : dos_.FullPath(folderPart);
    if (!folder || !Drive::Pattern(pattern) || !dos_.FolderPathExists(*folder)) {
        Line("File not found");
        return;
    }
    if (*Drive::Pattern(pattern) == std::string(11, '?')) {
        pc_.Print("All files in directory will be deleted!\r\nAre you sure (Y/N)?");
        auto answer = pc_.ReadLine(126, true);
        if (!answer || answer->empty() || (Upper(*answer)[0] != 'Y')) return;
    }
    std::vector<std::string> names;
    for (std::size_t from = 0; !folder->empty() && from <= folder->size();) {
        std::size_t end = std::min(folder->find('\\', from), folder->size());
        names.push_back(folder->substr(from, end - from));
        from = end + 1;
    }
    auto opened = dos_.OpenFolder(names);
    auto entries = opened ? opened->List(pattern) : std::vector<Drive::Entry>{};
    if (entries.empty()) Line("File not found");
    for (const Drive::Entry& e : entries) {
        bool removed = opened->Remove(e.name);
        dos_.drive().TakeFailureOf(*opened);
        if (!removed && dos_.drive().LastFailure() != Drive::Failure::Other) {
            Line(RemoveError());
            return;
        }
    }
}

// Why DEL removed nothing: a drive that takes no changes, or no such file.
std::string Prompt::RemoveError() const {
    switch (dos_.drive().LastFailure()) {
        case Drive::Failure::ReadOnly: return "Access denied";
        case Drive::Failure::Full:
        case Drive::Failure::Gone: return dos_.drive().Explain();
        default: return "File not found";
    }
}

void Prompt::Rename(std::string_view arguments) {
    auto [from, rest] = FirstWord(arguments);
    std::string to = FirstWord(rest).first;
    if (from.empty() || to.empty()) {
        Line("Invalid number of parameters");
        return;
    }
    if (OtherDrive(from)) {
        Line(kInvalidDrive);
        return;
    }
    // The new name is a name only: the file stays in its folder.
    auto source = dos_.FullPath(from);
    auto newName = Drive::Canonical(to);
    std::string folder = source ? SplitFolder(*source).first : "";
    std::string target = newName ? (folder.empty() ? *newName : folder + "\\" + *newName) : "";
    if (!source || source->empty() || !newName || !dos_.ExistsPath(*source)) {
        Line("Duplicate file name or File not found");
    } else if (!dos_.RenamePath(*source, target)) {
        // The drive's own refusal (a drive that takes no changes) is said
        // as DEL says it; a name taken is DOS's message.
        Drive::Failure why = dos_.drive().LastFailure();
        Line(why == Drive::Failure::Other || why == Drive::Failure::None ? "Duplicate file name or File not found"
                                                                           : RemoveError());
    }
}

void Prompt::ChangeFolder(std::string_view argument) {
    std::string filespec = FirstWord(argument).first;
    if (OtherDrive(filespec)) {
        Line(kInvalidDrive);
    } else if (filespec.empty() || Upper(filespec) == "A:") {
        Line("A:\\" + dos_.CurrentFolder());
    } else if (!dos_.ChangeFolder(filespec)) {
        Line("Invalid directory");
    }
}

void Prompt::MakeFolder(std::string_view argument) {
    std::string filespec = FirstWord(argument).first;
    if (filespec.empty()) {
        Line("Required parameter missing");
    } else if (OtherDrive(filespec)) {
        Line(kInvalidDrive);
    } else if (!dos_.MakeFolder(filespec)) {
        Line("Unable to create directory");
    }
}

void Prompt::RemoveFolder(std::string_view argument) {
    std::string filespec = FirstWord(argument).first;
    if (filespec.empty()) {
        Line("Required parameter missing");
    } else if (OtherDrive(filespec)) {
        Line(kInvalidDrive);
    } else {
        switch (dos_.RemoveFolder(filespec)) {
            case Dos::RemoveResult::Removed: break;
            case Dos::RemoveResult::Current: Line("Attempt to remove current directory - " + Upper(filespec)); break;
            case Dos::RemoveResult::NotFound:
                Line("Invalid path, not directory,");
                Line("or directory not empty");
                break;
        }
    }
}

std::string Prompt::ProgramWord(std::string_view line) {
    std::size_t end = line.find_first_of(" \t/");
    return std::string(line.substr(0, end));
}

// A word that names a program: NAME, NAME.COM or NAME.EXE, in the current
// folder or on a path; a bare name not found there is looked for in the
// root, which the environment's PATH names.
bool Prompt::RunProgram(const std::string& word, std::string_view tail) {
    if (OtherDrive(word)) return false;
    auto path = dos_.FullPath(word);
    if (!path || path->empty()) return false;
    std::string name = SplitFolder(*path).second;
    std::size_t dot = name.find('.');
    std::vector<std::string> candidates;
    std::vector<std::string> bases = {*path};
    if (word.find_first_of("\\:") == std::string::npos && !dos_.CurrentFolder().empty()) bases.push_back(name);
    for (const std::string& base : bases) {
        if (dot == std::string::npos) {
            candidates.push_back(base + ".COM");
            candidates.push_back(base + ".EXE");
            candidates.push_back(base + ".BAT");
        } else {
            std::string ext = name.substr(dot + 1);
            if (ext != "COM" && ext != "EXE" && ext != "BAT") return false;
            candidates.push_back(base);
        }
    }
    for (const std::string& file : candidates) {
        if (!dos_.ExistsPath(file)) continue;
        if (file.ends_with(".BAT")) {
            // %0 is the name as typed, then the words after it.
            std::vector<std::string> args = {word};
            std::string_view t = tail;
            for (;;) {
                while (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.front() == ',' || t.front() == ';' || t.front() == '='))
                    t.remove_prefix(1);
                if (t.empty()) break;
                std::size_t end = t.find_first_of(" \t,;=");
                args.emplace_back(t.substr(0, end));
                t = end == std::string_view::npos ? std::string_view{} : t.substr(end);
            }
            bool call = std::exchange(callNext_, false);
            RunBatch(file, std::move(args), call);
            return true;
        }
        if (startDebugger_ && SplitFolder(file).second == "DEBUG.COM") {
            startDebugger_(dos_, Trim(tail));
            return true;
        }
        // The tail as DOS hands it over: from the blank after the name on.
        std::string programTail(tail.substr(0, std::min<std::size_t>(tail.size(), 126)));
        Dos::RunResult result = dos_.Run("\\" + file, programTail);
        // The prompt's line editing has 80 columns: a program that left a
        // 40-column mode gets mode 03 back, on a clear screen.
        if (pc_.Columns() != 80) pc_.SetTextMode(3);
        if (result.started && !result.broken) errorLevel_ = result.exitCode;
        if (result.broken) {
            broken_ = true;
            pc_.Print("^C\r\n");
            AskEndBatch();
        } else if (!result.started) {
            Line(result.error == dos_error::kInsufficientMemory ? "Program too big to fit in memory"
                 : result.error == dos_error::kBadFormat        ? "Error in EXE file"
                                                                : "Bad command or file name");
        }
        return true;
    }
    return false;
}
