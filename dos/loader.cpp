// Loading and running a program: a COM file at 0100 of a segment of its
// own, an MZ file's load image relocated behind its prefix, the environment
// block before it; the registers it starts with, EXEC (4Bh) for a program
// that runs another, and the end of a program, which gives back its files,
// its memory, the vectors and, for the last one, the system's own memory.
#include <algorithm>
#include <limits>

#include "dos/dos.h"
#include "dos/dos_internal.h"
#include "dos/mz_header.h"

using namespace dos_internal;

std::vector<std::uint8_t> Dos::BuildEnvironment(std::string_view programName) const {
    std::vector<std::uint8_t> env;
    for (std::string_view s : {std::string_view("COMSPEC=A:\\COMMAND.COM"), std::string_view("PATH=A:\\")}) {
        env.insert(env.end(), s.begin(), s.end());
        env.push_back(0);
    }
    env.push_back(0);
    env.push_back(1);
    env.push_back(0);
    std::string path = "A:\\" + std::string(programName);
    env.insert(env.end(), path.begin(), path.end());
    env.push_back(0);
    return env;
}

// The low memory the system keeps for itself: the vectors, the BIOS's data
// (but for what lives on while programs come and go: the keyboard's buffer,
// the screen's mode and cursors, the clock), DOS's data, the command
// interpreter's block and the header after it, which with no program loaded
// holds all the rest of memory: the whole memory chain.
std::vector<std::uint8_t> Dos::SaveSystem() const {
    return std::vector<std::uint8_t>(pc_.memory.Raw(), pc_.memory.Raw() + kSystemBytes);
}

void Dos::RestoreSystem() {
    if (!system_) return;
    Memory& m = pc_.memory;
    // Physical ranges of the BIOS's data that stay as they are now.
    constexpr std::pair<std::uint32_t, std::uint32_t> kLive[] = {
        {0x41A, 0x43E},  // the keyboard's buffer and its head and tail
        {0x449, 0x467},  // the video mode, columns, pages, cursors
        {0x46C, 0x471},  // the tick count
        {0x484, 0x48B},  // rows and character height
    };
    std::vector<std::uint8_t> low = *system_;
    for (auto [from, to] : kLive) std::copy(m.Raw() + from, m.Raw() + to, low.data() + from);
    std::copy(low.begin(), low.end(), m.Raw());
    if (!systemHeld_) system_.reset();
}

void Dos::HoldSystem() {
    if (!system_) system_ = SaveSystem();
    systemHeld_ = true;
}

void Dos::ReleaseSystem() {
    AbortAll();
    systemHeld_ = false;
    RestoreSystem();
}

LoadedProgram Dos::LoadProgram(std::string_view dosName, std::string_view tail) {
    LoadedProgram result;
    auto canonical = FullPath(dosName);
    std::optional<std::vector<std::uint8_t>> file;
    if (canonical && !canonical->empty()) file = ReadPath(*canonical);
    if (!file) {
        // A file there that the drive would not read is one too big to load.
        bool there = canonical && drive_.Exists(*canonical);
        result.error = there ? dos_error::kInsufficientMemory : dos_error::kFileNotFound;
        return result;
    }
    const std::vector<std::uint8_t>& bytes = *file;
    bool mz = MzMarked(bytes);

    // What the program needs, in paragraphs after its prefix.
    std::optional<MzHeader> header;
    std::uint32_t need;
    if (mz) {
        header = ReadMzHeader(bytes);
        if (!header) {
            result.error = dos_error::kBadFormat;
            return result;
        }
        need = 0x10 + (header->imageSize + 15) / 16 + header->minExtra;
    } else {
        if (bytes.size() > 0xFF00 - 2) {
            result.error = dos_error::kInsufficientMemory;
            return result;
        }
        need = 0x1000;  // a whole segment for a COM program, as DOS wants
    }

    // What a program can break must not outlive it: the system as it stands
    // before the first program, the vectors as they stand before this one,
    // both taken before the load (whose fix-ups may land anywhere), and kept
    // once it has loaded.
    std::optional<std::vector<std::uint8_t>> system;
    if (processes_.empty() && !system_) system = SaveSystem();
    std::vector<std::uint8_t> vectors(pc_.memory.Raw(), pc_.memory.Raw() + 0x400);

    std::vector<std::uint8_t> environment = BuildEnvironment(*canonical);
    // The environment's block has room to grow, as DOS gives it: 0x1F
    // paragraphs at least, which puts the first program's prefix at 115E.
    auto envParagraphs = W(std::max<std::size_t>((environment.size() + 15) / 16, 0x1F));
    auto env = Allocate(envParagraphs, 0xFFFF, nullptr);
    if (!env) {
        result.error = dos_error::kInsufficientMemory;
        return result;
    }
    std::uint16_t largest = 0;
    Allocate(0xFFFF, 0, &largest);
    if (largest < need || largest < 0x11) {
        FreeBlock(*env);
        result.error = dos_error::kInsufficientMemory;
        return result;
    }
    std::uint16_t prefix = *Allocate(largest, 0xFFFF, nullptr);
    Memory& m = pc_.memory;
    // Both blocks belong to the program.
    Block envBlock = ReadBlock(m, W(*env - 1));
    envBlock.owner = prefix;
    WriteBlock(m, W(*env - 1), envBlock);
    Block prefixBlock = ReadBlock(m, W(prefix - 1));
    prefixBlock.owner = prefix;
    WriteBlock(m, W(prefix - 1), prefixBlock);
    for (std::size_t i = 0; i < environment.size(); ++i) m.Write8(*env, W(i), environment[i]);

    std::uint16_t end = W(prefix + largest);
    BuildPrefix(prefix, end, tail, *env);

    std::uint8_t* raw = m.Raw();
    if (mz) {
        std::uint16_t loadSegment = W(prefix + 0x10);
        std::uint32_t base = Memory::Physical(loadSegment, 0);
        for (std::uint32_t i = 0; i < header->imageSize; ++i)
            raw[(base + i) & Memory::kMask] = bytes[header->imageStart + i];
        for (const MzHeader::Fixup& fixup : header->fixups) {
            std::uint16_t fixSegment = W(loadSegment + fixup.segment);
            m.Write16(fixSegment, fixup.offset, W(m.Read16(fixSegment, fixup.offset) + loadSegment));
        }
        result.cs = W(loadSegment + header->cs);
        result.ip = header->ip;
        result.ss = W(loadSegment + header->ss);
        result.sp = header->sp;
        result.size = header->imageSize;
    } else {
        for (std::size_t i = 0; i < bytes.size(); ++i) m.Write8(prefix, W(0x100 + i), bytes[i]);
        result.cs = result.ss = prefix;
        result.ip = 0x100;
        result.sp = largest >= 0x1000 ? 0xFFFE : W(largest * 16u - 2);
        m.Write16(prefix, result.sp, 0);  // RET at the end goes to INT 20h at 0000
        result.size = static_cast<std::uint32_t>(bytes.size());
    }

    Process process;
    process.prefix = prefix;
    process.environment = *env;
    process.dtaSegment = prefix;
    process.vectors = std::move(vectors);
    processes_.push_back(std::move(process));
    if (system) system_ = std::move(system);
    result.prefix = prefix;
    result.ok = true;
    return result;
}

void Dos::Start(const LoadedProgram& program) {
    Registers& r = pc_.cpu.regs;
    r = Registers{};
    r.cs = program.cs;
    r.ip = program.ip;
    r.ss = program.ss;
    r.sp = program.sp;
    r.ds = r.es = program.prefix;
    r.ax = 0;
    r.bx = 0;
    r.cx = 0x00FF;
    r.dx = program.prefix;
    r.si = program.ip;
    r.di = program.sp;
    r.bp = 0x091C;
    r.SetFlags(flag::IF);
}

Dos::RunResult Dos::Run(std::string_view dosName, std::string_view tail) {
    RunResult result;
    LoadedProgram program = LoadProgram(dosName, tail);
    if (!program.ok) {
        result.error = program.error;
        return result;
    }
    result.started = true;
    Start(program);
    for (;;) {
        GuestStop stop = pc_.RunGuest(std::numeric_limits<std::uint64_t>::max());
        if (stop == GuestStop::Ended) {
            // The command interpreter takes the code as 4Dh gives it, once.
            result.exitCode = lastExit_;
            lastExit_ = 0;
            lastEndType_ = 0;
            return result;
        }
        if (stop == GuestStop::Break) {
            pc_.TakeBreak();
            AbortAll();
            lastEndType_ = 1;
            result.broken = true;
            return result;
        }
    }
}

void Dos::AbortAll() {
    bool any = !processes_.empty();
    while (!processes_.empty()) {
        Process p = processes_.back();
        processes_.pop_back();
        CloseAll(p.prefix);
        FreeOwnedBy(p.prefix);
    }
    if (any) RestoreSystem();
    consoleInput_.clear();
}

// A program ends: its files closed (and so written), its memory given back,
// the vectors as they were when it started (so no handler it installed is
// left pointing into memory that is free now), and either its parent goes on
// after its INT 21h 4Bh call or, for the program the prompt started, the
// guest stops, the system's own memory as it was before that program.
void Dos::Terminate(std::uint8_t code) {
    lastExit_ = code;
    if (processes_.empty()) {
        pc_.EndGuest();
        return;
    }
    Process p = processes_.back();
    processes_.pop_back();
    CloseAll(p.prefix);
    FreeOwnedBy(p.prefix);
    std::copy(p.vectors.begin(), p.vectors.end(), pc_.memory.Raw());
    consoleInput_.clear();
    if (!p.exec) {
        RestoreSystem();
        pc_.EndGuest();
        return;
    }
    Registers& r = pc_.cpu.regs;
    r = p.parent;
    pc_.Succeed();
    pc_.cpu.ReturnFromInterrupt();
}

void Dos::EndProgram(Pc&, std::uint8_t code) { Terminate(code); }

// INT 21h 4B00h: the program named at DS:DX runs with the command tail the
// parameter block at ES:BX points to; its parent goes on when it ends.
bool Dos::ExecService() {
    Registers& r = pc_.cpu.regs;
    Memory& m = pc_.memory;
    if (r.al() != 0) {
        pc_.Fail(dos_error::kInvalidFunction);
        return false;
    }
    std::string name = AsciiZ(r.ds, r.dx);
    std::uint16_t tailOffset = m.Read16(r.es, W(r.bx + 2)), tailSegment = m.Read16(r.es, W(r.bx + 4));
    std::uint8_t length = std::min<std::uint8_t>(m.Read8(tailSegment, tailOffset), 126);
    std::string tail;
    for (std::uint16_t i = 0; i < length; ++i) tail += static_cast<char>(m.Read8(tailSegment, W(tailOffset + 1 + i)));
    Registers parent = r;
    LoadedProgram program = LoadProgram(name, tail);
    if (!program.ok) {
        pc_.Fail(program.error);
        return false;
    }
    processes_.back().exec = true;
    processes_.back().parent = parent;
    Start(program);
    return true;
}
