// The 8086 of the practice PC: its registers, its 1 MB of memory, and an
// interpreter that runs instructions as the 8086 itself runs them (its
// aliases, its pushed flags, its divide error, its wraps). The CPU is pure:
// ports, the services behind interrupt vectors and the clock belong to the
// host that owns it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// Flag bits as PUSHF stores them.
namespace flag {
inline constexpr std::uint16_t CF = 0x0001;
inline constexpr std::uint16_t PF = 0x0004;
inline constexpr std::uint16_t AF = 0x0010;
inline constexpr std::uint16_t ZF = 0x0040;
inline constexpr std::uint16_t SF = 0x0080;
inline constexpr std::uint16_t TF = 0x0100;
inline constexpr std::uint16_t IF = 0x0200;
inline constexpr std::uint16_t DF = 0x0400;
inline constexpr std::uint16_t OF = 0x0800;
// The bits a program can change; bit 1 and bits 12-15 always read as 1 on
// the 8086, bits 3 and 5 as 0.
inline constexpr std::uint16_t kWritable = 0x0FD5;
inline constexpr std::uint16_t kFixedOnes = 0xF002;
// Flags as they stand after reset, and as POPF of 0000 leaves them.
inline constexpr std::uint16_t kReset = kFixedOnes;
}  // namespace flag

// Register numbers in the order the instruction encoding uses them.
enum class Reg16 : std::uint8_t { AX, CX, DX, BX, SP, BP, SI, DI };
enum class Reg8 : std::uint8_t { AL, CL, DL, BL, AH, CH, DH, BH };
enum class SegReg : std::uint8_t { ES, CS, SS, DS };

struct Registers {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    std::uint16_t sp = 0, bp = 0, si = 0, di = 0;
    std::uint16_t cs = 0, ds = 0, es = 0, ss = 0;
    std::uint16_t ip = 0;
    // As PUSHF would push it: bits 12-15 and bit 1 set, 3 and 5 clear.
    std::uint16_t flags = flag::kReset;

    // A word register by its encoding number (0 AX, 1 CX ... 7 DI).
    std::uint16_t& Word(unsigned index) { return this->*kWords[index & 7]; }
    std::uint16_t Word(unsigned index) const { return this->*kWords[index & 7]; }
    std::uint16_t& Word(Reg16 r) { return Word(static_cast<unsigned>(r)); }
    std::uint16_t Word(Reg16 r) const { return Word(static_cast<unsigned>(r)); }
    // A byte register by its encoding number (0 AL, 1 CL ... 4 AH ... 7 BH).
    std::uint8_t Byte(unsigned index) const {
        std::uint16_t w = Word(index & 3);
        return static_cast<std::uint8_t>(index & 4 ? w >> 8 : w);
    }
    [[gnu::always_inline]] void SetByte(unsigned index, std::uint8_t value) {
        std::uint16_t& w = Word(index & 3);
        w = index & 4 ? static_cast<std::uint16_t>((w & 0x00FF) | (value << 8))
                      : static_cast<std::uint16_t>((w & 0xFF00) | value);
    }
    std::uint8_t Byte(Reg8 r) const { return Byte(static_cast<unsigned>(r)); }
    void SetByte(Reg8 r, std::uint8_t value) { SetByte(static_cast<unsigned>(r), value); }
    // A segment register by its encoding number (0 ES, 1 CS, 2 SS, 3 DS).
    std::uint16_t& Segment(unsigned index) { return this->*kSegments[index & 3]; }
    std::uint16_t Segment(unsigned index) const { return this->*kSegments[index & 3]; }
    std::uint16_t& Segment(SegReg r) { return Segment(static_cast<unsigned>(r)); }
    std::uint16_t Segment(SegReg r) const { return Segment(static_cast<unsigned>(r)); }

    std::uint8_t al() const { return Byte(Reg8::AL); }
    std::uint8_t ah() const { return Byte(Reg8::AH); }
    std::uint8_t bl() const { return Byte(Reg8::BL); }
    std::uint8_t bh() const { return Byte(Reg8::BH); }
    std::uint8_t cl() const { return Byte(Reg8::CL); }
    std::uint8_t ch() const { return Byte(Reg8::CH); }
    std::uint8_t dl() const { return Byte(Reg8::DL); }
    std::uint8_t dh() const { return Byte(Reg8::DH); }
    void set_al(std::uint8_t v) { SetByte(Reg8::AL, v); }
    void set_ah(std::uint8_t v) { SetByte(Reg8::AH, v); }
    void set_bl(std::uint8_t v) { SetByte(Reg8::BL, v); }
    void set_bh(std::uint8_t v) { SetByte(Reg8::BH, v); }
    void set_cl(std::uint8_t v) { SetByte(Reg8::CL, v); }
    void set_ch(std::uint8_t v) { SetByte(Reg8::CH, v); }
    void set_dl(std::uint8_t v) { SetByte(Reg8::DL, v); }
    void set_dh(std::uint8_t v) { SetByte(Reg8::DH, v); }

    bool Flag(std::uint16_t bit) const { return (flags & bit) != 0; }
    void SetFlag(std::uint16_t bit, bool on) {
        flags = static_cast<std::uint16_t>(on ? flags | bit : flags & ~bit);
    }
    // Stores a flags word as POPF does: only the writable bits are taken.
    void SetFlags(std::uint16_t value) {
        flags = static_cast<std::uint16_t>((value & flag::kWritable) | flag::kFixedOnes);
    }

    bool operator==(const Registers&) const = default;

private:
    static constexpr std::uint16_t Registers::* kWords[8] = {
        &Registers::ax, &Registers::cx, &Registers::dx, &Registers::bx,
        &Registers::sp, &Registers::bp, &Registers::si, &Registers::di};
    static constexpr std::uint16_t Registers::* kSegments[4] = {
        &Registers::es, &Registers::cs, &Registers::ss, &Registers::ds};
};

// One byte of the 1 MB as the memory holds it: a type of its own, not a
// character type, so the compiler may take a store into guest memory as
// changing no register or other field of the CPU (a store through a
// character type could change any object, and every register would be read
// again after it). Raw() gives the same bytes as std::uint8_t, which may
// read and write them as any object's bytes.
enum class Cell : std::uint8_t {};

// 1 MB, addressed as segment:offset. A word at offset FFFF has its high byte
// at offset 0000 of the same segment; an address past FFFFF wraps to 00000.
class Memory {
public:
    static constexpr std::uint32_t kSize = 1u << 20;
    static constexpr std::uint32_t kMask = kSize - 1;

    // The megabyte comes zeroed from the system, page by page as it is
    // touched: a start never pays for clearing memory no program uses.
    // Right after it lies a second megabyte, of the marks of the CPU that
    // runs on this memory (Cpu keeps them; see Cpu::Marked): one allocation,
    // so that the CPU reaches a byte and its mark from one base address.
    Memory() : cells_(Zeroed()) {}
    Memory(const Memory& other) : cells_(Zeroed()), watchBegin_(other.watchBegin_), watchSize_(other.watchSize_),
                                  watchHit_(other.watchHit_), romBegin_(other.romBegin_), romSize_(other.romSize_) {
        std::memcpy(cells_.get(), other.cells_.get(), kSize);
    }
    Memory& operator=(const Memory& other) {
        if (this != &other) {
            std::memcpy(cells_.get(), other.cells_.get(), kSize);
            watchBegin_ = other.watchBegin_;
            watchSize_ = other.watchSize_;
            watchHit_ = other.watchHit_;
            romBegin_ = other.romBegin_;
            romSize_ = other.romSize_;
        }
        return *this;
    }

    static std::uint32_t Physical(std::uint16_t segment, std::uint16_t offset) {
        return ((static_cast<std::uint32_t>(segment) << 4) + offset) & kMask;
    }

    std::uint8_t Read8(std::uint16_t segment, std::uint16_t offset) const {
        return static_cast<std::uint8_t>(cells_[Physical(segment, offset)]);
    }
    void Write8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
        WritePhysical(Physical(segment, offset), value);
    }
    std::uint16_t Read16(std::uint16_t segment, std::uint16_t offset) const {
        return static_cast<std::uint16_t>(
            Read8(segment, offset) | (Read8(segment, static_cast<std::uint16_t>(offset + 1)) << 8));
    }
    void Write16(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
        Write8(segment, offset, static_cast<std::uint8_t>(value));
        Write8(segment, static_cast<std::uint16_t>(offset + 1), static_cast<std::uint8_t>(value >> 8));
    }

    // By physical address (taken modulo 1 MB).
    std::uint8_t ReadPhysical(std::uint32_t address) const { return static_cast<std::uint8_t>(cells_[address & kMask]); }
    void WritePhysical(std::uint32_t address, std::uint8_t value) {
        address &= kMask;
        if (address - romBegin_ < romSize_) return;
        cells_[address] = static_cast<Cell>(value);
        if (address - watchBegin_ < watchSize_) watchHit_ = true;
    }

    // Whether [begin, begin + size) of physical addresses lies inside the
    // megabyte and meets neither the ROM nor the watched range: there bytes
    // may be stored straight into Raw() with what WritePhysical would do.
    bool Plain(std::uint32_t begin, std::uint32_t size) const {
        return begin + size <= kSize && !Meets(begin, size, romBegin_, romSize_) &&
               !Meets(begin, size, watchBegin_, watchSize_);
    }

    // The whole megabyte, for bulk copies and loading. Writes through Raw()
    // do not mark the watched range.
    std::uint8_t* Raw() { return reinterpret_cast<std::uint8_t*>(cells_.get()); }
    const std::uint8_t* Raw() const { return reinterpret_cast<const std::uint8_t*>(cells_.get()); }
    // The same megabyte as cells, for the CPU's reads.
    const Cell* Cells() const { return cells_.get(); }
    // The marks' megabyte (zeroed at first), which follows the cells; a copy
    // of a Memory starts with marks of its own, all clear.
    std::uint8_t* Marks() { return reinterpret_cast<std::uint8_t*>(cells_.get() + kSize); }
    const std::uint8_t* Marks() const { return reinterpret_cast<const std::uint8_t*>(cells_.get() + kSize); }

    // One watched range of physical addresses (the host's video memory, say):
    // any write into it through Write8/Write16/WritePhysical, by the CPU or
    // anyone else, sets a mark that TakeWatchHit() reads and clears.
    void Watch(std::uint32_t begin, std::uint32_t size) {
        watchBegin_ = begin;
        watchSize_ = size;
        watchHit_ = false;
    }
    // One read-only range of physical addresses (the ROM): a write into it
    // through Write8/Write16/WritePhysical changes nothing, as on a PC.
    // Raw() still reaches it, to fill it at power-on.
    void SetReadOnly(std::uint32_t begin, std::uint32_t size) {
        romBegin_ = begin;
        romSize_ = size;
    }
    // Marks the watched range as written when [begin, begin + size) meets
    // it: for a block written through Raw().
    void MarkWritten(std::uint32_t begin, std::uint32_t size) {
        if (begin < watchBegin_ + watchSize_ && watchBegin_ < begin + size) watchHit_ = true;
    }
    bool TakeWatchHit() {
        bool hit = watchHit_;
        watchHit_ = false;
        return hit;
    }

private:
    static bool Meets(std::uint32_t begin, std::uint32_t size, std::uint32_t rangeBegin, std::uint32_t rangeSize) {
        return rangeSize != 0 && begin < rangeBegin + rangeSize && rangeBegin < begin + size;
    }
    struct Free {
        void operator()(Cell* cells) const { std::free(cells); }
    };
    static std::unique_ptr<Cell[], Free> Zeroed() {
        auto* cells = static_cast<Cell*>(std::calloc(2 * kSize, sizeof(Cell)));
        if (!cells) throw std::bad_alloc();
        return std::unique_ptr<Cell[], Free>(cells);
    }

    std::unique_ptr<Cell[], Free> cells_;
    std::uint32_t watchBegin_ = 0;
    std::uint32_t watchSize_ = 0;
    bool watchHit_ = false;
    std::uint32_t romBegin_ = 0;
    std::uint32_t romSize_ = 0;
};

// Where interrupt services of the host live: the host points vector n at
// kTrapSegment:(kTrapOffset + n) and may fill those bytes with CF (IRET).
// When CS:IP reaches physical kTrapBase + n, the CPU calls the host's Trap(n)
// instead of running the byte there.
inline constexpr std::uint16_t kTrapSegment = 0xF000;
inline constexpr std::uint16_t kTrapOffset = 0x0100;
inline constexpr std::uint32_t kTrapBase = (static_cast<std::uint32_t>(kTrapSegment) << 4) + kTrapOffset;

class Cpu;

// What lies outside the CPU: I/O ports and the services behind trap
// addresses. A word IN or OUT is two byte accesses, port then port+1.
class CpuHost {
public:
    virtual ~CpuHost() = default;
    virtual std::uint8_t In(std::uint16_t port) = 0;
    virtual void Out(std::uint16_t port, std::uint8_t value) = 0;
    // The service of interrupt `number`, reached through its vector. The
    // stack holds the caller's IP, CS and flags as INT left them; the service
    // ends with cpu.ReturnFromInterrupt() or ReturnFromInterruptKeepFlags(),
    // or moves CS:IP elsewhere itself. It may call cpu.Stop() to make Run
    // return after it.
    virtual void Trap(std::uint8_t number, Cpu& cpu) = 0;
};

// Addresses where Run stops before running the instruction there.
struct Breakpoints {
    static constexpr std::size_t kCapacity = 16;
    std::array<std::uint32_t, kCapacity> physical{};
    std::size_t count = 0;

    // False when full.
    bool Add(std::uint16_t segment, std::uint16_t offset) { return AddPhysical(Memory::Physical(segment, offset)); }
    bool AddPhysical(std::uint32_t address) {
        if (count == kCapacity) return false;
        physical[count++] = address & Memory::kMask;
        return true;
    }
    bool Contains(std::uint32_t address) const {
        for (std::size_t i = 0; i < count; ++i)
            if (physical[i] == address) return true;
        return false;
    }
};

enum class StepResult : std::uint8_t {
    Ran,      // one instruction (or one iteration of a repeated string one) ran
    Halted,   // HLT ran, or the CPU is halted with no interrupt to take
    Trapped,  // CS:IP was a trap address: the host's Trap ran instead
};

// Why Run returned.
enum class StopReason : std::uint8_t {
    Budget,      // it ran the instructions it was given
    Breakpoint,  // CS:IP is at one of the breakpoints (not yet run)
    Halted,      // HLT, no interrupt pending
    Stopped,     // the host called Stop()
};

class Cpu {
public:
    Cpu(Memory& mem, CpuHost& host) : memory(mem), host_(host) {}

    Registers regs;
    Memory& memory;

    // Runs one instruction: all its prefixes, or one iteration of a repeated
    // string instruction (IP stays on its first prefix until the last
    // iteration). A hardware interrupt requested and allowed, or a pending
    // single-step trap, is entered first.
    StepResult Step();

    // Runs up to `budget` instructions (a trap counts as one, as does each
    // iteration of a repeated string instruction). It stops before an
    // instruction at one of `stops` (null for none), though not before the
    // first instruction it runs, nor between iterations of a string
    // instruction; and at HLT or when the host calls Stop().
    // Returns how many ran; LastStop() tells why it returned.
    std::uint64_t Run(std::uint64_t budget, const Breakpoints* stops = nullptr);
    StopReason LastStop() const { return lastStop_; }
    // From inside Trap or an I/O port: Run returns after the current instruction.
    void Stop() { stopRequested_ = true; }

    // Enters interrupt n now: pushes flags, CS and IP, clears IF and TF, and
    // jumps through the vector at 0000:4n. Used for INT n, INT 0 on a divide
    // error, and by the host.
    void Interrupt(std::uint8_t n);
    // A hardware interrupt request (the timer's 08, the keyboard's 09): taken
    // between instructions once IF is set, lowest number first. Wakes HLT.
    void RequestInterrupt(std::uint8_t n);
    bool InterruptPending() const { return pendingCount_ != 0; }
    // Drops every request not yet taken.
    void ClearInterruptRequests();

    // For services: IRET, and RETF 2 (which keeps the flags the service set).
    void ReturnFromInterrupt();
    void ReturnFromInterruptKeepFlags();
    void Push(std::uint16_t value);
    std::uint16_t Pop();

    bool Halted() const { return halted_; }
    // Clears everything but memory: registers as after reset with CS:IP at
    // the given address, no requests, not halted.
    void Reset(std::uint16_t cs = 0xFFFF, std::uint16_t ip = 0x0000);

    // Instructions run since construction, traps and string iterations included.
    std::uint64_t InstructionCount() const { return instructions_; }

private:
    // Check: it ran, and may have changed what Run looks at between
    // instructions (an interrupt request or a stop from a port, TF). STI
    // needs no look: an interrupt request waiting already keeps Run looking.
    enum class Exec : std::uint8_t { Ran, Check, Halted, Trapped };
    // These two and MarkStops stay out of Run, which has the executor in its
    // common path: they run only when Run looks closer, enters or leaves,
    // and put in it they would make it larger (ExecuteOne, a second copy of
    // the executor, twice as large); a function that large gets poorer code
    // from some compilers (web/flags.cmake).
    [[gnu::noinline]] bool EnterPendingInterrupt();
    [[gnu::noinline]] Exec ExecuteOne(std::uint32_t repeatLimit);
    // One byte per physical address (Memory::Marks()), not 0 where Run must
    // look closer before it runs the instruction there: the trap addresses,
    // and during a Run its breakpoints. The trap addresses are marked at the
    // first Run; pages never marked stay untouched (the system's zero page
    // stands for them).
    bool Marked(std::uint32_t address) const { return memory.Marks()[address] != 0; }
    void Mark(std::uint32_t address, bool on);
    [[gnu::noinline]] void MarkStops(const Breakpoints* stops, bool on);
    bool trapsMarked_ = false;

    CpuHost& host_;
    bool halted_ = false;
    bool stopRequested_ = false;
    // After MOV SS and POP SS: the next instruction also runs before an
    // interrupt or a single-step trap is taken.
    bool interruptShadow_ = false;
    // True when the last Step left a repeated string instruction unfinished.
    bool stringContinues_ = false;
    StopReason lastStop_ = StopReason::Budget;
    std::uint64_t instructions_ = 0;
    // Iterations the last ExecuteOne ran (1 but for repeated string instructions).
    std::uint32_t lastIterations_ = 0;
    std::array<std::uint64_t, 4> pending_{};
    unsigned pendingCount_ = 0;
    // The arithmetic flags (OF SF ZF AF PF CF) of the last operation that set
    // them, kept as its operands and result and worked out only where they
    // are read. While `kind` is not None they stand for those six bits of
    // regs.flags; SyncFlags() writes them there, and every return of Run and
    // Step, every call of the host and every interrupt entered does so first,
    // so outside the CPU regs.flags is always whole.
    // None, Inc and Dec come first: with them CF stands in regs.flags.
    // Shift: a shift, or a rotate after a logic operation or a shift (a
    // rotate keeps SF, ZF, AF and PF): `result` holds CF in its carry bit as
    // the others do, and `a` holds OF and AF as bits of the flags word.
    enum class Pending : std::uint8_t { None, Inc, Dec, Add, Sub, Logic, Shift };
    struct PendingFlags {
        std::uint32_t a = 0, b = 0;
        // Not cut to the width: bit 8 (16) holds the carry or borrow.
        std::uint32_t result = 0;
        std::uint32_t mask = 0xFF;  // FF or FFFF: the operation's width
        Pending kind = Pending::None;
    };
    PendingFlags lazy_;
    inline void SyncFlags();
    // The offset of the last memory operand: a memory-only operand that names
    // a register (LEA AX,BX and the like) uses it, as the 8086 does.
    std::uint16_t lastOffset_ = 0;
    friend struct CpuInternals;
};
