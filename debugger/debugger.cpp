#include "debugger/debugger.h"

#include <algorithm>

#include "debugger/assembler.h"
#include "debugger/commands.h"
#include "debugger/disassembler.h"
#include "debugger/layout.h"
#include "debugger/program_file.h"
#include "dos/debug_com.h"
#include "dos/drive.h"
#include "dos/mz_header.h"
#include "dos/upper.h"
#include "machine/opcodes.h"

namespace debugger {
namespace {

// How many instructions G runs between two looks at Ctrl-Break.
constexpr std::uint64_t kRunSlice = 20000;

std::uint16_t Add(std::uint16_t offset, std::size_t n) { return static_cast<std::uint16_t>(offset + n); }

bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The first word of N's text, and what follows it as a command tail (its
// leading blank kept, as DOS hands a tail to a program).
void SplitName(std::string_view text, std::string& name, std::string& tail) {
    std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        name.clear();
        tail.clear();
        return;
    }
    std::size_t end = text.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = text.size();
    name = std::string(text.substr(start, end - start));
    tail = std::string(text.substr(end));
}

// Whether P goes over the instruction rather than into it: calls, software
// interrupts, loops and repeated string instructions.
bool ProceedsOver(const DecodedInstruction& d) {
    switch (d.opcode) {
        case 0xE8: case 0x9A:               // CALL near, far
        case 0xCC: case 0xCD: case 0xCE:    // INT 3, INT n, INTO
        case 0xE0: case 0xE1: case 0xE2:    // LOOPNZ, LOOPZ, LOOP
            return true;
        case 0xFF:
            return d.reg == 2 || d.reg == 3;  // CALL through a register or memory
        default:
            return d.repeat != 0 && d.info != nullptr && (d.info->flags & opflag::kString) != 0;
    }
}

// The memory an instruction reads or writes, as the instruction line of R, T
// and P shows it at its right end: "DS:0010=1234" for a word, "SS:FFEE=12"
// for a byte, in the segment the 8086 uses (BP's is SS) or the one a prefix
// gives. Empty for an instruction without a memory operand, for LEA (which
// reads none) and for the coprocessor's escapes.
std::string MemoryOperand(const DecodedInstruction& d, const Registers& r, const Memory& m) {
    if (d.info == nullptr || d.prefixesOnly || (d.opcode >= 0xD8 && d.opcode <= 0xDF)) return "";
    int size = 0;
    bool direct = false;
    for (Operand o : {d.info->operand1, d.info->operand2}) {
        if (o == Operand::Eb || o == Operand::Ob) size = 1;
        if (o == Operand::Ew || o == Operand::Mp || o == Operand::EwNear || o == Operand::MpFar || o == Operand::Ow)
            size = 2;
        direct = direct || o == Operand::Ob || o == Operand::Ow;
    }
    if (size == 0 || (!direct && d.mod == 3)) return "";
    std::uint16_t offset = 0;
    int segment = 3;  // DS
    if (direct) {
        offset = d.immediate;
    } else if (d.mod == 0 && d.rm == 6) {
        offset = d.displacement;
    } else {
        static constexpr std::uint8_t kBase[8] = {3, 3, 5, 5, 0, 0, 5, 3};    // BX BX BP BP - - BP BX
        static constexpr std::uint8_t kIndex[8] = {6, 7, 6, 7, 6, 7, 0, 0};   // SI DI SI DI SI DI - -
        if (kBase[d.rm]) offset = static_cast<std::uint16_t>(offset + r.Word(kBase[d.rm]));
        if (kIndex[d.rm]) offset = static_cast<std::uint16_t>(offset + r.Word(kIndex[d.rm]));
        offset = static_cast<std::uint16_t>(offset + d.displacement);
        if (kBase[d.rm] == 5) segment = 2;  // SS
    }
    if (d.segmentOverride >= 0) segment = d.segmentOverride;
    std::uint16_t base = r.Segment(static_cast<unsigned>(segment));
    std::string value = size == 1 ? Hex2(m.Read8(base, offset)) : Hex4(m.Read16(base, offset));
    return std::string(SegmentRegisterName(static_cast<unsigned>(segment))) + ":" + Hex4(offset) + "=" + value;
}

}  // namespace

Debugger::Debugger(DebugHost& host) : host_(host) {}

Messages Messages::Defaults() {
    Messages m;
    m.error = debug_com::kError.text;
    m.readError = debug_com::kReadError.text;
    m.writing = debug_com::kWriting.text;
    m.bytes = debug_com::kBytes.text;
    m.diskFull = debug_com::kDiskFull.text;
    m.fileNotFound = debug_com::kFileNotFound.text;
    m.notEnoughMemory = debug_com::kNotEnoughMemory.text;
    m.terminated = debug_com::kTerminated.text;
    m.badFileName = debug_com::kBadFileName.text;
    m.noFileName = debug_com::kNoFileName.text;
    m.createError = debug_com::kCreateError.text;
    // The bytes chapter 1's E finds at 0100, chapter 10's C at 0110 and
    // chapter 11's E at 0200, should the file not be there to give them.
    m.fresh.assign(debug_com::kFreshSize, 0);
    const std::uint8_t at0100[] = {0xBC, 0xDD, 0xF9, 0x5F, 0x5A};
    const std::uint8_t at0110[] = {0x33, 0x10, 0xBF, 0x5B, 0x18};
    const std::uint8_t at0200[] = {0xC6, 0x06, 0x09, 0x10, 0xFF};
    std::copy(std::begin(at0100), std::end(at0100), m.fresh.begin());
    std::copy(std::begin(at0110), std::end(at0110), m.fresh.begin() + 0x10);
    std::copy(std::begin(at0200), std::end(at0200), m.fresh.begin() + 0x100);
    return m;
}

Messages Messages::From(std::span<const std::uint8_t> file) {
    Messages m = Defaults();
    m.error = debug_com::MessageFrom(file, debug_com::kError);
    m.readError = debug_com::MessageFrom(file, debug_com::kReadError);
    m.writing = debug_com::MessageFrom(file, debug_com::kWriting);
    m.bytes = debug_com::MessageFrom(file, debug_com::kBytes);
    m.diskFull = debug_com::MessageFrom(file, debug_com::kDiskFull);
    m.fileNotFound = debug_com::MessageFrom(file, debug_com::kFileNotFound);
    m.notEnoughMemory = debug_com::MessageFrom(file, debug_com::kNotEnoughMemory);
    m.terminated = debug_com::MessageFrom(file, debug_com::kTerminated);
    m.badFileName = debug_com::MessageFrom(file, debug_com::kBadFileName);
    m.noFileName = debug_com::MessageFrom(file, debug_com::kNoFileName);
    m.createError = debug_com::MessageFrom(file, debug_com::kCreateError);
    std::size_t fresh = debug_com::FileOffset(debug_com::kFreshAt);
    if (file.size() >= fresh + debug_com::kFreshSize)
        m.fresh.assign(file.begin() + static_cast<long>(fresh), file.begin() + static_cast<long>(fresh + debug_com::kFreshSize));
    return m;
}

SegmentValues Debugger::Segments() const {
    const Registers& r = host_.registers();
    return SegmentValues{r.cs, r.ds, r.es, r.ss};
}

void Debugger::Line(std::string_view text) {
    host_.Write(text);
    host_.Write("\r\n");
}

// Long answers (a search of a whole segment, T with a large count) stop at
// Ctrl-Break; looked at every so many rows.
bool Debugger::Broken(std::uint32_t row) {
    if ((row & 63) != 63 || !host_.TakeBreak()) return false;
    Line("^C");
    return true;
}

void Debugger::Say(const std::string& message, bool endLine) {
    host_.Write(message);
    if (endLine) host_.Write("\r\n");
}

void Debugger::Error(int column) {
    host_.Write(std::string(static_cast<std::size_t>(std::max(column, 0)), ' '));
    Say(messages_.error, true);
}

void Debugger::ErrorCode(std::string_view code) {
    std::string text = messages_.error;
    if (!text.empty() && text[0] == '^') text.erase(0, 1);
    host_.Write(code);
    Say(text, true);
}

void Debugger::ResetSegment(std::uint16_t segment) {
    Registers r;
    r.cs = r.ds = r.es = r.ss = segment;
    r.ip = 0x0100;
    r.sp = kDebugStack;
    r.SetFlags(flag::IF);
    host_.registers() = r;
    startRegisters_ = r;
    prefixSegment_ = segment;
    host_.MakePrefix(segment, "");
    Memory& memory = host_.memory();
    std::uint32_t base = Memory::Physical(segment, 0x0100);
    std::fill(memory.Raw() + base, memory.Raw() + std::min<std::uint32_t>(base + 0xFF00, Memory::kSize), 0);
    for (std::size_t i = 0; i < messages_.fresh.size(); ++i)
        memory.Write8(segment, Add(debug_com::kFreshStart, i), messages_.fresh[i]);
}

void Debugger::Start(std::string_view commandTail) {
    const Memory& m = host_.memory();
    interrupt3_ = Memory::Physical(m.Read16(0, 0x0E), m.Read16(0, 0x0C));
    ResetSegment(kDebugSegment);
    SplitName(commandTail, fileName_, fileTail_);
    if (!fileName_.empty()) LoadNamed(std::nullopt);
    const Registers& r = host_.registers();
    dumpNext_ = Address{r.ds, 0x0100};
    unassembleNext_ = Address{r.cs, r.ip};
    assembleNext_ = Address{r.cs, r.ip};
}

void Debugger::Run() {
    for (;;) {
        host_.Write("-");
        auto line = host_.ReadLine();
        if (!line) {
            Line("^C");
            continue;
        }
        if (!Execute(*line)) return;
    }
}

bool Debugger::Execute(std::string_view line) {
    quit_ = false;
    ParsedLine parsed = ParseCommandLine(line, Segments());
    if (!parsed.ok()) {
        if (!parsed.errorCode.empty()) ErrorCode(parsed.errorCode);
        else Error(parsed.errorColumn + 1);
        return true;
    }
    const Command& c = parsed.command;
    // The actions of the table in commands.h.
    using Action = void (Debugger::*)(const Command&);
    struct Row {
        char letter;
        Action action;
    };
    static constexpr Row kActions[] = {
#define ROW(letter, reader, segment, action, help) {letter, &Debugger::action},
        DEBUGGER_COMMANDS(ROW)
#undef ROW
    };
    for (const Row& row : kActions) {
        if (row.letter != c.letter) continue;
        (this->*row.action)(c);
        break;
    }
    return !quit_;
}

void Debugger::CmdH(const Command& c) { Line(SumDifferenceRow(c.first, c.second)); }

void Debugger::CmdI(const Command& c) { Line(Hex2(host_.In(c.first))); }

void Debugger::CmdO(const Command& c) { host_.Out(c.first, static_cast<std::uint8_t>(c.second)); }

void Debugger::CmdQ(const Command&) { quit_ = true; }

void Debugger::ShowInstruction(std::uint16_t segment, std::uint16_t offset, std::uint16_t& next) {
    Disassembly d = Disassemble(host_.memory(), segment, offset);
    Line(InstructionRow(segment, offset, d.bytes, d.text));
    next = Add(offset, static_cast<std::uint32_t>(std::max(d.length, 1)));
}

void Debugger::ShowRegisters() {
    const Registers& r = host_.registers();
    for (const auto& row : RegisterRows(r)) Line(row);
    Disassembly d = Disassemble(host_.memory(), r.cs, r.ip);
    std::string row = InstructionRow(r.cs, r.ip, d.bytes, d.text);
    // A segment prefix is a line of its own; its instruction's operand is
    // not on it.
    DecodedInstruction decoded = DecodeInstruction(host_.memory(), r.cs, r.ip);
    if (d.length == decoded.length) row = WithOperandValue(row, MemoryOperand(decoded, r, host_.memory()));
    Line(row);
    unassembleNext_ = Address{r.cs, Add(r.ip, static_cast<std::uint32_t>(std::max(d.length, 1)))};
}

void Debugger::CmdA(const Command& c) {
    Address at = c.address.value_or(assembleNext_);
    for (;;) {
        std::string prompt = AddressText(at.segment, at.offset) + " ";
        host_.Write(prompt);
        auto line = host_.ReadLine();
        if (!line) {
            Line("^C");
            break;
        }
        if (line->find_first_not_of(" \t") == std::string::npos) break;
        Assembly a = Assemble(*line, at.segment, at.offset);
        if (a.errorColumn >= 0 || a.bytes.empty()) {
            Error(static_cast<int>(prompt.size()) + std::max(a.errorColumn, 0));
            continue;
        }
        for (std::size_t i = 0; i < a.bytes.size(); ++i) host_.memory().Write8(at.segment, Add(at.offset, i), a.bytes[i]);
        at.offset = Add(at.offset, a.bytes.size());
    }
    assembleNext_ = at;
}

void Debugger::CmdC(const Command& c) {
    const Range& r = *c.range;
    const Address& t = *c.target;
    Memory& m = host_.memory();
    for (std::uint32_t i = 0; i < r.length; ++i) {
        std::uint16_t o1 = Add(r.start.offset, i), o2 = Add(t.offset, i);
        std::uint8_t b1 = m.Read8(r.start.segment, o1), b2 = m.Read8(t.segment, o2);
        if (b1 != b2) Line(CompareRow(r.start.segment, o1, b1, b2, t.segment, o2));
        if (Broken(i)) return;
    }
}

void Debugger::CmdD(const Command& c) {
    Address start = c.range ? c.range->start : c.address.value_or(dumpNext_);
    std::uint32_t length = c.range ? c.range->length : std::min<std::uint32_t>(0x80, 0x10000u - start.offset);
    Memory& m = host_.memory();
    std::uint32_t from = start.offset, end = start.offset + length;  // end exclusive, at most 10000h
    for (std::uint32_t line = from & ~0xFu; line < end; line += 16) {
        std::array<std::uint8_t, 16> bytes{};
        int first = static_cast<int>(std::max(from, line) - line);
        int last = static_cast<int>(std::min(end, line + 16) - line);
        for (int i = first; i < last; ++i)
            bytes[static_cast<std::size_t>(i)] = m.Read8(start.segment, Add(static_cast<std::uint16_t>(line), static_cast<std::uint32_t>(i)));
        Line(DumpRow(start.segment, static_cast<std::uint16_t>(line), bytes, first, last - first));
        if (Broken(line >> 4)) break;
    }
    dumpNext_ = Address{start.segment, static_cast<std::uint16_t>(end)};
}

void Debugger::CmdE(const Command& c) {
    Address at = *c.address;
    if (c.list.empty()) {
        EnterBytes(at);
        return;
    }
    for (std::size_t i = 0; i < c.list.size(); ++i) host_.memory().Write8(at.segment, Add(at.offset, i), c.list[i]);
}

// E without a list: each byte shown with a full stop after it; typed hex
// digits (two at most) replace it, space goes to the next byte, minus back
// to the one before, ENTER ends. Each byte has a field of eight on its row;
// a row holds the bytes up to the next multiple of eight.
void Debugger::EnterBytes(Address at) {
    Memory& m = host_.memory();
    std::string typed;
    auto store = [&] {
        if (typed.empty()) return;
        int ignored = -1;
        auto value = ParseValue(typed, 0xFF, ignored);
        if (value) m.Write8(at.segment, at.offset, static_cast<std::uint8_t>(*value));
        typed.clear();
    };
    host_.Write(EntryRowStart(at.segment, at.offset, m.Read8(at.segment, at.offset)));
    for (;;) {
        auto key = host_.ReadKey();
        if (!key) {
            Line("^C");
            return;
        }
        if (key->kind == Key::Enter) {
            store();
            Line("");
            return;
        }
        if (key->kind == Key::Backspace) {
            if (!typed.empty()) {
                typed.pop_back();
                host_.Write("\b \b");
            }
            continue;
        }
        if (key->kind != Key::Char) continue;
        char ch = static_cast<char>(key->code);
        if (ch == ' ') {
            std::size_t used = 3 + typed.size();
            store();
            at.offset = Add(at.offset, 1);
            if ((at.offset & 7) == 0) {
                Line("");
                host_.Write(EntryRowStart(at.segment, at.offset, m.Read8(at.segment, at.offset)));
            } else {
                host_.Write(std::string(static_cast<std::size_t>(kEntryFieldWidth) - used, ' ') +
                            Hex2(m.Read8(at.segment, at.offset)) + ".");
            }
        } else if (ch == '-') {
            store();
            at.offset = Add(at.offset, 0xFFFF);
            Line("");
            host_.Write(EntryRowStart(at.segment, at.offset, m.Read8(at.segment, at.offset)));
        } else {
            bool hex = (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f');
            if (!hex || typed.size() == 2) continue;
            if (ch >= 'a') ch = static_cast<char>(ch - 'a' + 'A');
            typed += ch;
            host_.Write(std::string(1, ch));
        }
    }
}

void Debugger::CmdF(const Command& c) {
    const Range& r = *c.range;
    for (std::uint32_t i = 0; i < r.length; ++i)
        host_.memory().Write8(r.start.segment, Add(r.start.offset, i), c.list[i % c.list.size()]);
}

void Debugger::CmdM(const Command& c) {
    const Range& r = *c.range;
    const Address& t = *c.target;
    Memory& m = host_.memory();
    std::vector<std::uint8_t> bytes(r.length);
    for (std::uint32_t i = 0; i < r.length; ++i) bytes[i] = m.Read8(r.start.segment, Add(r.start.offset, i));
    for (std::uint32_t i = 0; i < r.length; ++i) m.Write8(t.segment, Add(t.offset, i), bytes[i]);
}

void Debugger::CmdS(const Command& c) {
    const Range& r = *c.range;
    Memory& m = host_.memory();
    const auto& pattern = c.list;
    if (pattern.size() > r.length) return;
    for (std::uint32_t i = 0; i + pattern.size() <= r.length; ++i) {
        bool match = true;
        for (std::size_t k = 0; k < pattern.size() && match; ++k)
            match = m.Read8(r.start.segment, Add(r.start.offset, i + k)) == pattern[k];
        if (match) Line(AddressText(r.start.segment, Add(r.start.offset, i)));
        if (Broken(i)) return;
    }
}

// N names the file for L and W, and puts its whole text, at once, into the
// prefix of the program being debugged: the command tail at 80h (a blank
// before it, as DOS hands a tail over) and the first two names in the FCBs,
// so that G runs the program with these parameters.
void Debugger::CmdN(const Command& c) {
    SplitName(c.name, fileName_, fileTail_);
    host_.SetCommandTail(prefixSegment_, c.name.empty() ? std::string() : " " + c.name);
}

void Debugger::CmdR(const Command& c) {
    Registers& r = host_.registers();
    if (c.name.empty()) {
        ShowRegisters();
        return;
    }
    if (c.name == "F") {
        std::string prompt = FlagsText(r.flags) + "-";
        host_.Write(prompt);
        auto line = host_.ReadLine();
        if (!line) {
            Line("^C");
            return;
        }
        std::uint16_t flags = r.flags;
        std::uint16_t given = 0;  // the flags named so far: each once
        const std::string& text = *line;
        std::size_t i = 0;
        while (i < text.size()) {
            if (text[i] == ' ' || text[i] == '\t' || text[i] == ',') {
                ++i;
                continue;
            }
            std::string name;
            while (i < text.size() && name.size() < 2 && text[i] != ' ' && text[i] != '\t' && text[i] != ',')
                name += text[i++];
            std::uint16_t bit = 0;
            bool set = false;
            if (!FlagByName(Upper(name), bit, set)) {
                ErrorCode("bf");
                return;
            }
            if (given & bit) {
                ErrorCode("df");
                return;
            }
            given |= bit;
            flags = static_cast<std::uint16_t>(set ? flags | bit : flags & ~bit);
        }
        r.SetFlags(flags);
        return;
    }
    std::uint16_t* target = nullptr;
    std::string shown = c.name;
    if (c.name == "AX") target = &r.ax;
    else if (c.name == "BX") target = &r.bx;
    else if (c.name == "CX") target = &r.cx;
    else if (c.name == "DX") target = &r.dx;
    else if (c.name == "SP") target = &r.sp;
    else if (c.name == "BP") target = &r.bp;
    else if (c.name == "SI") target = &r.si;
    else if (c.name == "DI") target = &r.di;
    else if (c.name == "DS") target = &r.ds;
    else if (c.name == "ES") target = &r.es;
    else if (c.name == "SS") target = &r.ss;
    else if (c.name == "CS") target = &r.cs;
    else if (c.name == "IP" || c.name == "PC") {
        target = &r.ip;
        shown = "IP";
    }
    if (target == nullptr) return;
    Line(shown + " " + Hex4(*target));
    host_.Write(":");
    auto line = host_.ReadLine();
    if (!line) {
        Line("^C");
        return;
    }
    int column = -1;
    auto value = ParseValue(*line, 0xFFFF, column);
    if (column >= 0) {
        Error(column + 1);
        return;
    }
    if (value) *target = *value;
}

void Debugger::CmdU(const Command& c) {
    Address start = c.range ? c.range->start : c.address.value_or(unassembleNext_);
    std::uint32_t length = c.range ? c.range->length : 0x20;
    std::uint32_t done = 0;
    std::uint16_t offset = start.offset;
    for (std::uint32_t row = 0; done < length; ++row) {
        std::uint16_t next = 0;
        ShowInstruction(start.segment, offset, next);
        done += static_cast<std::uint16_t>(next - offset);
        offset = next;
        if (Broken(row)) break;
    }
    unassembleNext_ = Address{start.segment, offset};
}

void Debugger::ReportEnd(RunEnd end) {
    if (end == RunEnd::Ended) {
        if (host_.CursorColumn() != 0) Line("");
        Say(messages_.terminated, false);
        // Ready to run again from the start, as after loading.
        host_.registers() = startRegisters_;
        return;
    }
    if (host_.CursorColumn() != 0) Line("");
    ShowRegisters();
}

bool Debugger::TakeInterrupt3() {
    Registers& r = host_.registers();
    const Memory& m = host_.memory();
    if (Memory::Physical(r.cs, r.ip) != interrupt3_) return false;
    if (Memory::Physical(m.Read16(0, 0x0E), m.Read16(0, 0x0C)) != interrupt3_) return false;
    r.ip = m.Read16(r.ss, r.sp);
    r.cs = m.Read16(r.ss, Add(r.sp, 2));
    r.SetFlags(m.Read16(r.ss, Add(r.sp, 4)));
    r.sp = Add(r.sp, 6);
    return true;
}

// The program's own INT 3 (CC, or CD 03) ends a run as a breakpoint does:
// the entry of INT 3 is one more stop.
RunEnd Debugger::RunTo(const Breakpoints* stops, std::uint64_t budget) {
    Breakpoints all = stops ? *stops : Breakpoints{};
    bool own = !all.Contains(interrupt3_) && all.AddPhysical(interrupt3_);
    for (;;) {
        std::uint64_t slice = std::min(budget, kRunSlice);
        RunEnd end = host_.Run(slice, &all);
        if (end == RunEnd::Breakpoint && own && TakeInterrupt3()) return end;
        if (end != RunEnd::Budget) return end;
        if (host_.TakeBreak()) return RunEnd::Break;
        if (budget != UINT64_MAX) {
            budget -= slice;
            if (budget == 0) return RunEnd::Budget;
        }
    }
}

void Debugger::CmdG(const Command& c) {
    Registers& r = host_.registers();
    if (c.address) {
        r.cs = c.address->segment;
        r.ip = c.address->offset;
    }
    Breakpoints stops;
    for (const auto& b : c.breakpoints) stops.Add(b.segment, b.offset);
    RunEnd end = RunTo(stops.count ? &stops : nullptr, UINT64_MAX);
    ReportEnd(end);
}

// One instruction under T, run as the trap flag runs it on a PC with the
// debugger: PUSHF pushes the flags with TF set, the program's INT 3 is taken
// by the debugger, and a TF the program set itself (POPF, IRET) is the
// debugger's again after the step, as its trap handler leaves it. The trap
// that ends the step is the debugger's own: a TF the program left set (a
// POPF under G) takes it through no vector of the program's.
RunEnd Debugger::TraceOne(const DecodedInstruction& d) {
    Registers& r = host_.registers();
    r.flags = static_cast<std::uint16_t>(r.flags & ~flag::TF);
    RunEnd end = host_.Step();
    if (end == RunEnd::Budget && d.opcode == 0x9C) {
        Memory& m = host_.memory();
        m.Write16(r.ss, r.sp, static_cast<std::uint16_t>(m.Read16(r.ss, r.sp) | flag::TF));
    }
    if (end == RunEnd::Budget && (d.opcode == 0xCC || (d.opcode == 0xCD && (d.immediate & 0xFF) == 3))) TakeInterrupt3();
    r.flags = static_cast<std::uint16_t>(r.flags & ~flag::TF);
    return end;
}

// T and P, `count` times: T one instruction (one pass of a repeated string
// instruction), P the same but over calls, interrupts, loops and repeats.
void Debugger::CmdTP(const Command& c) {
    Registers& r = host_.registers();
    if (c.address) {
        r.cs = c.address->segment;
        r.ip = c.address->offset;
    }
    unsigned count = c.count.value_or(1);
    for (unsigned n = 0; n < count; ++n) {
        RunEnd end;
        DecodedInstruction d = DecodeInstruction(host_.memory(), r.cs, r.ip);
        if (c.letter == 'P' && ProceedsOver(d)) {
            Breakpoints stop;
            stop.Add(r.cs, Add(r.ip, static_cast<std::uint32_t>(d.length)));
            end = RunTo(&stop, UINT64_MAX);
        } else {
            end = TraceOne(d);
            // The 8086 takes no trap after MOV SS or POP SS: the next
            // instruction runs in the same step.
            bool loadsSS = d.opcode == 0x17 || (d.opcode == 0x8E && (d.reg & 3) == 2);
            if (loadsSS && end == RunEnd::Budget) end = TraceOne(DecodeInstruction(host_.memory(), r.cs, r.ip));
        }
        if (end == RunEnd::Ended) {
            ReportEnd(end);
            return;
        }
        if (host_.CursorColumn() != 0) Line("");
        ShowRegisters();
        if (end == RunEnd::Break || Broken(n)) return;
    }
}

void Debugger::LoadNamed(std::optional<Address> at) {
    if (fileName_.empty()) {
        Say(messages_.noFileName, false);
        return;
    }
    if (!Drive::Canonical(fileName_)) {
        Say(messages_.badFileName, false);
        return;
    }
    if (!host_.drive().Exists(fileName_)) {
        Say(messages_.fileNotFound, false);
        return;
    }
    auto bytes = host_.drive().Read(fileName_);
    if (!bytes) {
        // A file larger than the drive reads is too big for memory; any
        // other the host could not read.
        auto entries = host_.drive().List(fileName_);
        bool tooBig = !entries.empty() && entries[0].size > Drive::kMaxFileSize;
        Say(tooBig ? messages_.notEnoughMemory : messages_.readError, !tooBig);
        return;
    }
    Registers& r = host_.registers();
    auto size = static_cast<std::uint32_t>(bytes->size());
    std::string upper = Upper(fileName_);
    bool program = EndsWith(upper, ".COM") || EndsWith(upper, ".EXE") ||
                   MzMarked(*bytes);
    if (!at && program) {
        auto loaded = host_.LoadProgram(fileName_, fileTail_, kProgramSegment);
        if (!loaded) {
            std::string why = host_.LoadFailure();
            if (why.empty()) {
                Say(messages_.notEnoughMemory, false);
            } else {
                Say(why, true);
            }
            return;
        }
        r = loaded->registers;
        prefixSegment_ = r.ds;
        relocatableFile_.clear();
        if (IsRelocatable(*bytes)) {
            relocatableFile_ = *bytes;
            loadSegment_ = static_cast<std::uint16_t>(kProgramSegment + 0x10);
        }
    } else {
        relocatableFile_.clear();
        Address where = at.value_or(Address{r.cs, 0x0100});
        std::uint32_t base = Memory::Physical(where.segment, where.offset);
        if (base + size > Memory::kSize) {
            Say(messages_.notEnoughMemory, false);
            return;
        }
        // Byte by byte as the CPU writes: the ROM stays as it is.
        for (std::uint32_t i = 0; i < size; ++i) host_.memory().WritePhysical(base + i, (*bytes)[i]);
    }
    r.bx = static_cast<std::uint16_t>(size >> 16);
    r.cx = static_cast<std::uint16_t>(size);
    startRegisters_ = r;
}

void Debugger::CmdL(const Command& c) {
    LoadNamed(c.address);
    const Registers& r = host_.registers();
    unassembleNext_ = Address{r.cs, r.ip};
}

void Debugger::Writing(std::uint32_t count) {
    std::string digits = WritingRow(count);  // "Writing NNNN bytes"
    digits = digits.substr(8, digits.size() - 14);
    host_.Write(messages_.writing + digits);
    Say(messages_.bytes, false);
}

void Debugger::CmdW(const Command& c) {
    const Registers& r = host_.registers();
    if (fileName_.empty()) {
        Say(messages_.noFileName, false);
        return;
    }
    if (!Drive::Canonical(fileName_)) {
        Say(messages_.badFileName, false);
        return;
    }
    Address from = c.address.value_or(Address{r.cs, 0x0100});
    std::uint32_t count = (static_cast<std::uint32_t>(r.bx) << 16) | r.cx;
    std::uint32_t base = Memory::Physical(from.segment, from.offset);
    if (!c.address && !relocatableFile_.empty()) {
        // A relocatable program goes back as a file of its own kind.
        if (auto file = RebuildRelocatable(relocatableFile_, host_.memory(), loadSegment_)) {
            Writing(static_cast<std::uint32_t>(file->size()));
            Store(*file);
            return;
        }
    }
    if (count > Memory::kSize - base) {
        Say(messages_.notEnoughMemory, false);
        return;
    }
    const std::uint8_t* raw = host_.memory().Raw() + base;
    Writing(count);
    Store(std::span<const std::uint8_t>(raw, count));
}

// The drive refuses a name that is something other than a file (a folder),
// or has no room: which of the two it was, the file's absence tells.
void Debugger::Store(std::span<const std::uint8_t> bytes) {
    bool existed = host_.drive().Exists(fileName_);
    if (host_.drive().Write(fileName_, bytes)) return;
    // A drive that takes no writes, or is gone, is told as such.
    Drive::Failure failure = host_.drive().LastFailure();
    if (failure == Drive::Failure::ReadOnly || failure == Drive::Failure::Gone) {
        Say(host_.drive().Explain(), true);
        return;
    }
    if (existed) Say(messages_.diskFull, true);
    else Say(messages_.createError, false);
}

}  // namespace debugger
