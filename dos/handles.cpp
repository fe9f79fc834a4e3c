// File handles: the system's table of open files (a file's bytes held in
// memory, or a device) and the running program's table of handles into it,
// at 18h of its prefix; the services on handles: 3Ch-40h, 42h, 44h-46h and
// 57h. A file written is stored on the drive when its last handle is closed.
#include <algorithm>
#include <ctime>

#include "dos/dos.h"
#include "dos/dos_internal.h"

using namespace dos_internal;

int Dos::OpenSlot() {
    for (std::size_t i = 3; i < files_.size(); ++i)
        if (files_[i].references == 0) return static_cast<int>(i);
    if (files_.size() >= 250) return -1;
    files_.emplace_back();
    return static_cast<int>(files_.size() - 1);
}

int Dos::NewHandle(int fileIndex) {
    std::uint16_t prefix = CurrentPrefix();
    for (std::uint16_t h = 0; h < kHandles; ++h) {
        if (pc_.memory.Read8(prefix, W(kHandleTable + h)) == kNoFile) {
            pc_.memory.Write8(prefix, W(kHandleTable + h), B(fileIndex));
            ++files_[static_cast<std::size_t>(fileIndex)].references;
            return h;
        }
    }
    return -1;
}

Dos::OpenFile* Dos::FileOf(std::uint16_t handle) {
    if (handle >= kHandles) return nullptr;
    std::uint8_t index = pc_.memory.Read8(CurrentPrefix(), W(kHandleTable + handle));
    if (index == kNoFile || index >= files_.size() || files_[index].references <= 0) return nullptr;
    return &files_[index];
}

// The file stored on the drive, when it changed. A file that cannot be
// stored stays as it was on the drive, and its bytes stay marked to store.
bool Dos::Flush(OpenFile& file) {
    if (file.kind != OpenFile::File || !file.dirty) return true;
    if (!WritePath(file.name, file.bytes)) return false;
    file.dirty = false;
    return true;
}

bool Dos::CloseHandle(std::uint16_t handle) {
    std::uint16_t prefix = CurrentPrefix();
    std::uint8_t index = pc_.memory.Read8(prefix, W(kHandleTable + handle));
    pc_.memory.Write8(prefix, W(kHandleTable + handle), kNoFile);
    if (index == kNoFile || index >= files_.size()) return true;
    OpenFile& file = files_[index];
    if (file.references <= 0) return true;
    bool stored = Flush(file);
    if (--file.references == 0) file = OpenFile{};
    return stored;
}

// A program's files, closed as it ends. One that cannot be stored is named
// on the screen with the cause, since no program is left to be told.
void Dos::CloseAll(std::uint16_t prefix) {
    for (std::uint16_t h = 0; h < kHandles; ++h) {
        std::uint8_t index = pc_.memory.Read8(prefix, W(kHandleTable + h));
        pc_.memory.Write8(prefix, W(kHandleTable + h), kNoFile);
        if (index == kNoFile || index >= files_.size()) continue;
        OpenFile& file = files_[index];
        if (file.references <= 0) continue;
        if (!Flush(file) && file.references == 1) {
            std::string why = drive_.Explain();
            pc_.Print("\r\n" + (why.empty() ? "Write fault error writing drive A" : why) + " - " + file.name +
                      " not saved\r\n");
        }
        if (--file.references == 0) file = OpenFile{};
    }
}

void Dos::OpenFileService(bool create) {
    Registers& r = pc_.cpu.regs;
    bool device = false;
    auto name = FileName(r.ds, r.dx, &device);
    if (!name) {
        std::string raw = AsciiZ(r.ds, r.dx);
        bool path = raw.find_first_of("\\/") != std::string::npos || raw.find(':') != std::string::npos;
        pc_.Fail(path ? dos_error::kPathNotFound : dos_error::kFileNotFound);
        return;
    }
    std::uint8_t mode = create ? 2 : (r.al() & 7);
    if (mode > 2) {
        pc_.Fail(dos_error::kInvalidAccess);
        return;
    }
    OpenFile file;
    file.mode = mode;
    if (device) {
        // The printers are PRN and LPT1 to LPT3, the serial ports AUX and
        // COM1 to COM4; the clock, like NUL, takes and gives nothing here.
        bool printer = *name == "PRN" || name->rfind("LPT", 0) == 0;
        bool serial = *name == "AUX" || name->rfind("COM", 0) == 0;
        file.kind = *name == "CON" ? OpenFile::Console
                    : printer      ? OpenFile::Printer
                    : serial       ? OpenFile::Aux
                                   : OpenFile::Null;
    } else {
        file.kind = OpenFile::File;
        file.name = *name;
        bool exists = ExistsPath(*name);
        if (create && exists) {
            // The old file stays until the new one is stored whole (at the
            // close); a drive that takes no writes refuses it now.
            if (!WritablePath(*name)) {
                pc_.Fail(dos_error::kAccessDenied);
                return;
            }
            file.dirty = true;
        } else if (create) {
            if (!WritePath(*name, {})) {
                pc_.Fail(dos_error::kAccessDenied);
                return;
            }
        } else {
            if (mode != 0 && exists && !WritablePath(*name)) {
                pc_.Fail(dos_error::kAccessDenied);
                return;
            }
            auto bytes = ReadPath(*name);
            if (!bytes) {
                pc_.Fail(dos_error::kFileNotFound);
                return;
            }
            file.bytes = std::move(*bytes);
        }
    }
    int slot = OpenSlot();
    if (slot < 0) {
        pc_.Fail(dos_error::kTooManyOpen);
        return;
    }
    files_[static_cast<std::size_t>(slot)] = std::move(file);
    int handle = NewHandle(slot);
    if (handle < 0) {
        files_[static_cast<std::size_t>(slot)] = OpenFile{};
        pc_.Fail(dos_error::kTooManyOpen);
        return;
    }
    r.ax = W(handle);
    pc_.Succeed();
}

// The open file of the handle in BX that 3Fh reads or 40h writes; nullptr,
// and the call failed, when there is none, it is open only the other way, or
// a seek has put its position before its start.
Dos::OpenFile* Dos::FileToTransfer(bool write) {
    OpenFile* file = FileOf(pc_.cpu.regs.bx);
    if (!file) {
        pc_.Fail(dos_error::kInvalidHandle);
        return nullptr;
    }
    bool before = file->kind == OpenFile::File && file->position > Drive::kMaxFileSize;
    if (file->mode == (write ? 0 : 1) || before) {
        pc_.Fail(dos_error::kAccessDenied);
        return nullptr;
    }
    return file;
}

void Dos::ReadService() {
    Registers& r = pc_.cpu.regs;
    OpenFile* file = FileToTransfer(false);
    if (!file) return;
    std::uint16_t count = 0;
    switch (file->kind) {
        case OpenFile::Console: {
            if (consoleInput_.empty()) {
                auto line = pc_.ReadLine(LineEditor::kMaxLine, true);
                if (!line) {
                    pc_.cpu.Stop();
                    r.ax = 0;
                    pc_.Succeed();
                    return;
                }
                consoleInput_ = *line + "\r\n";
            }
            count = W(std::min<std::size_t>(r.cx, consoleInput_.size()));
            for (std::uint16_t i = 0; i < count; ++i) pc_.memory.Write8(r.ds, W(r.dx + i), static_cast<std::uint8_t>(consoleInput_[i]));
            consoleInput_.erase(0, count);
            break;
        }
        case OpenFile::File: {
            std::uint32_t left = file->position < file->bytes.size() ? static_cast<std::uint32_t>(file->bytes.size()) - file->position : 0;
            count = W(std::min<std::uint32_t>(r.cx, left));
            for (std::uint16_t i = 0; i < count; ++i) pc_.memory.Write8(r.ds, W(r.dx + i), file->bytes[file->position + i]);
            file->position += count;
            break;
        }
        default: break;  // the printer, AUX and NUL give nothing
    }
    r.ax = count;
    pc_.Succeed();
}

void Dos::WriteService() {
    Registers& r = pc_.cpu.regs;
    OpenFile* file = FileToTransfer(true);
    if (!file) return;
    std::uint16_t count = r.cx;
    switch (file->kind) {
        case OpenFile::Console:
        case OpenFile::Printer:
            // A break stops a long write where it is (and the program after it).
            for (std::uint16_t i = 0; i < count; ++i) {
                if (i % kBreakLook == kBreakLook - 1 && pc_.BreakPending()) {
                    count = i;
                    break;
                }
                std::uint8_t c = pc_.memory.Read8(r.ds, W(r.dx + i));
                if (file->kind == OpenFile::Console) {
                    Screen(c);
                } else {
                    pc_.PrintByte(c);
                }
            }
            break;
        case OpenFile::File: {
            if (count == 0) {  // a write of nothing cuts the file at the position
                file->bytes.resize(std::min<std::size_t>(file->position, Drive::kMaxFileSize));
                file->dirty = true;
                break;
            }
            std::uint64_t end = static_cast<std::uint64_t>(file->position) + count;
            if (end > file->bytes.size() && end > file->room) {
                // It grows as far as the host's disk has room for the whole
                // new file: a full disk writes fewer bytes than asked, or none.
                file->room = drive_.FreeBytes().value_or(Drive::kMaxFileSize);
            }
            std::uint64_t room = std::max<std::uint64_t>(file->room, file->bytes.size());
            std::uint64_t limit = std::min<std::uint64_t>(Drive::kMaxFileSize, room);
            if (end > limit) {  // the disk is full
                end = std::max<std::uint64_t>(limit, file->position);
                count = W(end - file->position);
            }
            if (file->bytes.size() < end) file->bytes.resize(static_cast<std::size_t>(end), 0);
            for (std::uint16_t i = 0; i < count; ++i) file->bytes[file->position + i] = pc_.memory.Read8(r.ds, W(r.dx + i));
            file->position += count;
            file->dirty = true;
            break;
        }
        default: break;
    }
    r.ax = count;
    pc_.Succeed();
}

void Dos::SeekService() {
    Registers& r = pc_.cpu.regs;
    OpenFile* file = FileOf(r.bx);
    if (!file) {
        pc_.Fail(dos_error::kInvalidHandle);
        return;
    }
    auto offset = static_cast<std::int32_t>(static_cast<std::uint32_t>(r.cx) << 16 | r.dx);
    std::int64_t base = 0;
    switch (r.al()) {
        case 0: base = 0; break;
        case 1: base = file->position; break;
        case 2: base = static_cast<std::int64_t>(file->bytes.size()); break;
        default: pc_.Fail(dos_error::kInvalidFunction); return;
    }
    std::int64_t position = base + (r.al() == 0 ? static_cast<std::int64_t>(static_cast<std::uint32_t>(offset)) : offset);
    if (position < 0 && file->kind == OpenFile::File) {
        // Before the start, from the current place or the end: allowed, as
        // DOS allows it; the next read or write fails.
        file->position = static_cast<std::uint32_t>(position);
        r.dx = W(file->position >> 16);
        r.ax = W(file->position & 0xFFFF);
        pc_.Succeed();
        return;
    }
    if (position < 0 || position > static_cast<std::int64_t>(Drive::kMaxFileSize)) {
        pc_.Fail(dos_error::kInvalidFunction);
        return;
    }
    if (file->kind != OpenFile::File) position = 0;
    file->position = static_cast<std::uint32_t>(position);
    r.dx = W(file->position >> 16);
    r.ax = W(file->position & 0xFFFF);
    pc_.Succeed();
}

// 3Eh closes the handle in BX, 44h (AL 0 and 1) tells what it is on, 45h
// makes a new handle on its file, 46h makes CX one, 57h gives its file's
// date and time.
void Dos::HandleService(std::uint8_t function) {
    Registers& r = pc_.cpu.regs;
    Memory& m = pc_.memory;
    switch (function) {
        case 0x3E:
            if (!FileOf(r.bx)) {
                pc_.Fail(dos_error::kInvalidHandle);
            } else if (!CloseHandle(r.bx)) {
                pc_.Fail(dos_error::kAccessDenied);  // closed, but not stored
            } else {
                pc_.Succeed();
            }
            break;
        case 0x44: {
            OpenFile* file = FileOf(r.bx);
            if (r.al() > 1) {
                pc_.Fail(dos_error::kInvalidFunction);
            } else if (!file) {
                pc_.Fail(dos_error::kInvalidHandle);
            } else if (r.al() == 0) {
                // A character device: bit 7, and for the console its input
                // and output bits; a file of drive A: is 0000.
                switch (file->kind) {
                    case OpenFile::Console: r.dx = 0x80D3; break;
                    case OpenFile::Null: r.dx = 0x8084; break;
                    case OpenFile::Printer:
                    case OpenFile::Aux: r.dx = 0x80C0; break;
                    // A file: drive A: (0), and bit 6 while it has not been written.
                    case OpenFile::File: r.dx = file->dirty ? 0x0000 : 0x0040; break;
                }
                r.ax = r.dx;
                pc_.Succeed();
            } else {
                pc_.Succeed();
            }
            break;
        }
        case 0x45: {
            OpenFile* file = FileOf(r.bx);
            if (!file) {
                pc_.Fail(dos_error::kInvalidHandle);
                break;
            }
            int handle = NewHandle(m.Read8(CurrentPrefix(), W(kHandleTable + r.bx)));
            if (handle < 0) {
                pc_.Fail(dos_error::kTooManyOpen);
            } else {
                r.ax = W(handle);
                pc_.Succeed();
            }
            break;
        }
        case 0x46: {
            if (!FileOf(r.bx) || r.cx >= kHandles) {
                pc_.Fail(dos_error::kInvalidHandle);
                break;
            }
            if (r.cx == r.bx) {  // a handle made a copy of itself: nothing to do
                pc_.Succeed();
                break;
            }
            if (FileOf(r.cx)) CloseHandle(r.cx);
            std::uint8_t index = m.Read8(CurrentPrefix(), W(kHandleTable + r.bx));
            m.Write8(CurrentPrefix(), W(kHandleTable + r.cx), index);
            ++files_[index].references;
            pc_.Succeed();
            break;
        }
        case 0x57: {
            OpenFile* file = FileOf(r.bx);
            if (!file) {
                pc_.Fail(dos_error::kInvalidHandle);
            } else if (r.al() == 0) {
                std::time_t when = std::time(nullptr);
                if (file->kind == OpenFile::File && !file->dirty) {
                    if (auto e = EntryOfPath(file->name)) when = e->time;
                }
                std::tm t = LocalTime(when);
                r.cx = DosTime(t);
                r.dx = DosDate(t);
                pc_.Succeed();
            } else if (r.al() == 1) {
                pc_.Succeed();  // the drive keeps the host's own times
            } else {
                pc_.Fail(dos_error::kInvalidFunction);
            }
            break;
        }
        default: break;
    }
}
