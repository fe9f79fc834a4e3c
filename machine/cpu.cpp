// The 8086 interpreter: one switch over the opcode byte, memory read and
// written through the 1 MB array. The arithmetic, logic and shift
// instructions keep their operands and result and leave their flags pending
// (Cpu::lazy_): a jump reads the one flag it tests from them, a rotate after
// a logic operation or a shift changes only the pending CF and OF, and the
// whole flags word is worked out where it is read whole (PUSHF, LAHF, an
// interrupt, the instructions whose flags depend on the flags before) and
// whenever the CPU hands control to the host or returns from Run and Step.
//
// What the executor keeps, and when it is whole again:
//   - Guest memory is an array of Cell, a type of its own: a store into it
//     changes no register, so the compiler keeps the registers it has read
//     in host registers across the store. Only Memory's own functions and
//     Raw() (bytes as std::uint8_t) reach the cells otherwise.
//   - Registers live in Cpu::regs throughout, but for IP: the executor
//     holds it in CpuInternals::ip while the instruction runs and writes it
//     to regs as the instruction ends, and before each call that reads or
//     moves it there (Cpu::Interrupt, ReturnFromInterrupt, the ports, the
//     parts run apart), taking it back after. The bytes are fetched from
//     CpuInternals::codeBase, CS * 16 as the instruction began (nothing
//     fetches after an instruction has changed CS). An instruction reads
//     its self-modified bytes as they are in memory: nothing is decoded
//     ahead or kept between instructions.
//   - The instructions run most often decode their ModRM byte into a local
//     Operand; the others use ModRM(), which keeps it in CpuInternals'
//     fields (MemoryOnly and GroupFF read it there).
//   - No CpuInternals leaves its executor: the parts run seldom (MUL and
//     DIV, the FF group's calls, jumps and pushes, the string instructions)
//     run out of line in one of their own, made from the fields they read
//     (MulDivApart, GroupFFApart, StringApart). So the compiler may keep
//     the executor's fields in host registers and knows that `r` is the
//     CPU's own registers.
//   - Run's common path holds in locals what does not move during a Run
//     (the cells, the marks) and the count of instructions run; it reads CS
//     and IP once per instruction and tests the mark of CS:IP (one byte per
//     physical address: the trap addresses and the Run's breakpoints). At a
//     trap address that is no breakpoint it calls the host's service
//     itself; it leaves for the closer look at a breakpoint, and after a
//     service or an instruction that returns Exec::Check (POPF, IRET, IN,
//     OUT, MOV SS, POP SS: after them an interrupt, a trace trap, a stop or
//     the interrupt shadow may be due). The shadow is cleared only on the
//     closer look, which runs the instruction after MOV SS or POP SS.
//   - lazy_.kind None, Inc and Dec: CF stands in regs.flags; Add, Sub,
//     Logic, Shift: CF is the carry bit of lazy_.result (bit 8 or 16).
//   - A flag bit that follows the data (the CF and OF of a shift or
//     rotate, the CF that INC and DEC keep) is put in place by arithmetic
//     (Bit()), never by a branch on it: such a branch goes wrong about
//     every other time on real data, and costs more than the whole rest.
//
// The flags the 8086's documentation leaves "undefined" are as the chip
// computes them (checked case by case against tests/machine/hw8086, single
// instructions captured from a real 8086); each instruction's rule is
// written where it runs. In short:
//   AND, OR, XOR, TEST     AF cleared.
//   SHL, SHR, SAR, SETMO   OF as the last one-bit step leaves it (SHL: top
//                          bit of the result XOR CF; SHR: top bit of the
//                          value before the last step; SAR: 0); AF: SHL's is
//                          bit 4 of the result, the others clear it.
//   ROL, ROR, RCL, RCR     OF as the last one-bit step leaves it (ROL, RCL:
//                          top bit XOR CF; ROR, RCR: the top two bits XORed).
//   MUL, IMUL, DIV, IDIV   from the microcode's own steps: see MulDiv and
//                          Divide (a divide error too leaves flags of its own).
//   AAM                    SF, ZF, PF from AL; OF, AF, CF cleared.
//   AAD                    all six as the addition AL + AH * base sets them.
//   AAA, AAS               the flags of AL + 6 (AL - 6), or SZP of AL.
//   DAA, DAS               OF from the one correction added (subtracted).
// And where the chip differs from what its documentation says:
//   - A REP or REPNE prefix before IMUL or IDIV negates the product or the
//     quotient (before MUL and DIV it changes nothing).
//   - DAS sets CF only for a correction of the high digit (AL above 99 or
//     CF set), never for a borrow of the 06 alone.
//   - AAM 0 is a divide error, as DIV by 0 is, with the flags of 0 - 0.
// A shift or rotate by a count of 0 changes no flag at all.
//
// Other 8086 behaviour kept here on purpose:
//   - PUSH SP pushes SP as it is after the decrement; POP SP loads the word
//     popped. FF /6 (and /7) on SP push the new SP too.
//   - Shift and rotate counts in CL are used whole (not masked to 5 bits).
//   - A divide error (and AAM 0) enters INT 0 with IP after the instruction.
//     IDIV's quotient must lie in -127..127 (bytes) or -32767..32767 (words).
//   - AAA and AAS adjust AL and AH apart (AL + 6 does not carry into AH).
//   - 0F is POP CS; MOV CS,r/m (8E /1) loads CS; 60-6F are 70-7F; C0, C1,
//     C8, C9 are RET imm, RET, RETF imm, RETF; 82 is 80; D6 is SALC
//     (AL = CF ? FF : 00); F1 is LOCK; 8C/8E take the segment from reg bits
//     3-4; 8F, C6, C7 ignore the reg field; F6/F7 /1 is TEST; FF /7 is PUSH;
//     FE /2 to /7 act as FF with the same reg field; D0-D3 /6 is SETMO
//     (operand = all ones; D2/D3 only when CL is not 0).
//   - LEA, LES, LDS and the far CALL/JMP of FF with a register operand use
//     the offset of the last memory operand (default segment DS).
//   - ESC (D8-DF) and WAIT do nothing; LOCK is accepted anywhere.
//   - After MOV SS or POP SS the next instruction runs before an interrupt
//     or a single-step trap is taken.
//   - A repeated string instruction runs one iteration per step; until the
//     last, IP stays on the instruction's first prefix, so after an
//     interrupt between iterations it resumes with every prefix it had (the
//     real 8086 resumes at the last prefix and loses the others; keeping
//     them all is the sound choice and what later processors do).
//   - More than kMaxPrefixes prefixes in a row end as an instruction of their
//     own that does nothing, so no byte sequence holds the CPU in one step.
#include "machine/cpu.h"

#include "machine/opcodes.h"

namespace {

constexpr std::uint16_t kArith = flag::OF | flag::SF | flag::ZF | flag::AF | flag::PF | flag::CF;

struct ParityTable {
    std::array<std::uint16_t, 256> pf{};
    constexpr ParityTable() {
        for (unsigned i = 0; i < 256; ++i) {
            unsigned bits = 0;
            for (unsigned b = i; b; b >>= 1) bits += b & 1;
            pf[i] = (bits & 1) ? 0 : flag::PF;
        }
    }
};
constexpr ParityTable kParity;

inline std::uint16_t SZP(std::uint32_t result, bool w) {
    std::uint16_t f = kParity.pf[result & 0xFF];
    if (w) {
        if ((result & 0xFFFF) == 0) f |= flag::ZF;
        if (result & 0x8000) f |= flag::SF;
    } else {
        if ((result & 0xFF) == 0) f |= flag::ZF;
        if (result & 0x80) f |= flag::SF;
    }
    return f;
}

template <class T>
inline std::uint16_t u16(T v) { return static_cast<std::uint16_t>(v); }
// `bit` when `on`, else 0, worked out without a branch (for `bit` a power
// of two).
inline std::uint32_t Bit(bool on, std::uint32_t bit) { return (0u - static_cast<std::uint32_t>(on)) & bit; }
template <class T>
inline std::uint8_t u8(T v) { return static_cast<std::uint8_t>(v); }

}  // namespace

// The six arithmetic flags of the pending operation, into regs.flags. INC
// and DEC leave CF as it stood (already in regs.flags).
inline void Cpu::SyncFlags() {
    const PendingFlags& p = lazy_;
    if (p.kind == Pending::None) return;
    const std::uint32_t sign = (p.mask >> 1) + 1;
    std::uint16_t f = SZP(p.result, p.mask == 0xFFFF);
    std::uint16_t set = kArith;
    switch (p.kind) {
        case Pending::Add:
        case Pending::Inc:
            if ((p.result ^ p.a) & (p.result ^ p.b) & sign) f |= flag::OF;
            break;
        case Pending::Sub:
        case Pending::Dec:
            if ((p.a ^ p.b) & (p.a ^ p.result) & sign) f |= flag::OF;
            break;
        case Pending::Shift:
            f |= u16(p.a & (flag::OF | flag::AF));
            break;
        default:
            break;
    }
    if (p.kind <= Pending::Sub && ((p.a ^ p.b ^ p.result) & 0x10)) f |= flag::AF;
    if (p.kind == Pending::Inc || p.kind == Pending::Dec) set = u16(kArith & ~flag::CF);
    else if (p.result > p.mask) f |= flag::CF;
    regs.flags = u16((regs.flags & ~set) | f);
    lazy_.kind = Pending::None;
}

// The executor of one instruction, with the fields it shares among its parts.
struct CpuInternals {
    Cpu& cpu;
    Registers& r;
    Memory& mem;
    Cpu::PendingFlags& lazy;
    const Cell* cells;
    // Where a string instruction run apart began (its first prefix).
    std::uint16_t startIp;
    // IP as the instruction's bytes are fetched, held here through the
    // instruction and written to the registers as it ends and before any
    // call that reads or moves IP there (an interrupt, a port, a part run
    // apart).
    std::uint16_t ip;
    // CS * 16 as the instruction began: its bytes are fetched from there (no
    // instruction fetches after it has changed CS).
    std::uint32_t codeBase;
    std::int8_t segOverride = -1;  // 0..3, or -1
    std::uint8_t repeat = 0;
    // The ModRM operand.
    unsigned mod = 0, reg = 0, rm = 0;
    std::uint16_t eaSeg = 0, eaOff = 0;
    // The iterations the last string instruction ran (1 for any other).
    std::uint32_t iterations = 1;

    CpuInternals(Cpu& c)
        : cpu(c), r(c.regs), mem(c.memory), lazy(c.lazy_), cells(c.memory.Cells()), startIp(c.regs.ip), ip(c.regs.ip),
          codeBase(static_cast<std::uint32_t>(c.regs.cs) << 4) {}
    // Ready for the next instruction, at `base` + `at` (CS * 16 and IP),
    // its first byte fetched.
    void Begin(std::uint16_t at, std::uint32_t base) {
        ip = u16(at + 1u);
        codeBase = base;
        segOverride = -1;
        repeat = 0;
    }

    [[gnu::always_inline]] std::uint8_t Fetch8() {
        const std::uint16_t at = ip;
        ip = u16(at + 1u);
        return u8(cells[(codeBase + at) & Memory::kMask]);
    }
    [[gnu::always_inline]] std::uint16_t Fetch16() {
        const std::uint16_t at = ip;
        const std::uint8_t lo = u8(cells[(codeBase + at) & Memory::kMask]);
        const std::uint8_t hi = u8(cells[(codeBase + u16(at + 1u)) & Memory::kMask]);
        ip = u16(at + 2u);
        return u16(lo | (hi << 8));
    }

    [[gnu::always_inline]] std::uint8_t Read8(std::uint16_t seg, std::uint16_t off) const { return u8(cells[Memory::Physical(seg, off)]); }
    [[gnu::always_inline]] std::uint16_t Read16(std::uint16_t seg, std::uint16_t off) const {
        return u16(Read8(seg, off) | (Read8(seg, u16(off + 1u)) << 8));
    }
    [[gnu::always_inline]] void Write8(std::uint16_t seg, std::uint16_t off, std::uint8_t v) { mem.WritePhysical(Memory::Physical(seg, off), v); }
    [[gnu::always_inline]] void Write16(std::uint16_t seg, std::uint16_t off, std::uint16_t v) {
        Write8(seg, off, u8(v));
        Write8(seg, u16(off + 1u), u8(v >> 8));
    }

    std::uint16_t DataSeg() const { return segOverride >= 0 ? r.Segment(static_cast<unsigned>(segOverride)) : r.ds; }

    [[gnu::always_inline]] void Push(std::uint16_t v) {
        r.sp = u16(r.sp - 2u);
        Write16(r.ss, r.sp, v);
    }
    [[gnu::always_inline]] std::uint16_t Pop() {
        std::uint16_t v = Read16(r.ss, r.sp);
        r.sp = u16(r.sp + 2u);
        return v;
    }

    // A ModRM byte decoded: its fields and, for a memory operand, the
    // segment and offset it names. The instructions run most often keep it
    // in a local (it stays in host registers); the others use ModRM(), which
    // keeps it in the fields above.
    struct Operand {
        unsigned mod, reg, rm;
        std::uint16_t seg, off;
    };
    [[gnu::always_inline]] Operand Decode() {
        const std::uint8_t m = Fetch8();
        Operand o{static_cast<unsigned>(m >> 6), static_cast<unsigned>((m >> 3) & 7), static_cast<unsigned>(m & 7), 0,
                  0};
        if (o.mod == 3) return o;
        std::uint16_t off = 0;
        bool stack = false;
        switch (o.rm) {
            case 0: off = u16(r.bx + r.si); break;
            case 1: off = u16(r.bx + r.di); break;
            case 2: off = u16(r.bp + r.si); stack = true; break;
            case 3: off = u16(r.bp + r.di); stack = true; break;
            case 4: off = r.si; break;
            case 5: off = r.di; break;
            case 6:
                if (o.mod == 0) {
                    off = Fetch16();
                } else {
                    off = r.bp;
                    stack = true;
                }
                break;
            default: off = r.bx; break;
        }
        if (o.mod == 1) off = u16(off + static_cast<std::uint16_t>(static_cast<std::int8_t>(Fetch8())));
        else if (o.mod == 2) off = u16(off + Fetch16());
        o.off = off;
        o.seg = segOverride >= 0 ? r.Segment(static_cast<unsigned>(segOverride)) : (stack ? r.ss : r.ds);
        cpu.lastOffset_ = off;
        return o;
    }
    [[gnu::always_inline]] void ModRM() { Keep(Decode()); }
    // The operand into the fields, for the parts that read it there.
    [[gnu::always_inline]] void Keep(const Operand& o) {
        mod = o.mod;
        reg = o.reg;
        rm = o.rm;
        if (mod == 3) return;
        eaSeg = o.seg;
        eaOff = o.off;
    }
    template <bool W>
    [[gnu::always_inline]] std::uint32_t ReadE(const Operand& o) const {
        if (o.mod == 3) return W ? r.Word(o.rm) : r.Byte(o.rm);
        return W ? Read16(o.seg, o.off) : Read8(o.seg, o.off);
    }
    template <bool W>
    [[gnu::always_inline]] void WriteE(const Operand& o, std::uint32_t v) {
        if (o.mod == 3) {
            if (W) r.Word(o.rm) = u16(v);
            else r.SetByte(o.rm, u8(v));
            return;
        }
        if (W) Write16(o.seg, o.off, u16(v));
        else Write8(o.seg, o.off, u8(v));
    }
    template <bool W>
    [[gnu::always_inline]] std::uint32_t ReadG(const Operand& o) const { return W ? r.Word(o.reg) : r.Byte(o.reg); }
    template <bool W>
    [[gnu::always_inline]] void WriteG(const Operand& o, std::uint32_t v) {
        if (W) r.Word(o.reg) = u16(v);
        else r.SetByte(o.reg, u8(v));
    }
    // The memory operand a memory-only form names; a register there takes the
    // last memory offset.
    void MemoryOnly() {
        if (mod == 3) {
            eaOff = cpu.lastOffset_;
            eaSeg = DataSeg();
        }
    }

    [[gnu::always_inline]] std::uint16_t ReadE(bool w) const {
        if (mod == 3) return w ? r.Word(rm) : r.Byte(rm);
        return w ? Read16(eaSeg, eaOff) : Read8(eaSeg, eaOff);
    }
    [[gnu::always_inline]] void WriteE(bool w, std::uint32_t v) {
        if (mod == 3) {
            if (w) r.Word(rm) = u16(v);
            else r.SetByte(rm, u8(v));
            return;
        }
        if (w) Write16(eaSeg, eaOff, u16(v));
        else Write8(eaSeg, eaOff, u8(v));
    }
    [[gnu::always_inline]] std::uint16_t ReadG(bool w) const { return w ? r.Word(reg) : r.Byte(reg); }
    [[gnu::always_inline]] void WriteG(bool w, std::uint32_t v) {
        if (w) r.Word(reg) = u16(v);
        else r.SetByte(reg, u8(v));
    }

    // All six arithmetic flags at once: what was pending is overwritten.
    [[gnu::always_inline]] void SetArith(std::uint16_t f) {
        lazy.kind = Cpu::Pending::None;
        r.flags = u16((r.flags & ~kArith) | f);
    }
    [[gnu::always_inline]] void SetPending(Cpu::Pending kind, std::uint32_t a, std::uint32_t b, std::uint32_t result, std::uint32_t mask) {
        lazy.a = a;
        lazy.b = b;
        lazy.result = result;
        lazy.mask = mask;
        lazy.kind = kind;
    }
    // Single flags read straight from the pending operation, for jumps,
    // LOOPZ/LOOPNZ, REPE/REPNE and the carry of ADC, SBB, INC, DEC and SALC.
    [[gnu::always_inline]] bool CarryFlag() const {
        if (lazy.kind <= Cpu::Pending::Dec) return r.flags & flag::CF;
        return lazy.result > lazy.mask;
    }
    [[gnu::always_inline]] bool ZeroFlag() const {
        if (lazy.kind == Cpu::Pending::None) return r.flags & flag::ZF;
        return (lazy.result & lazy.mask) == 0;
    }
    [[gnu::always_inline]] bool SignFlag() const {
        if (lazy.kind == Cpu::Pending::None) return r.flags & flag::SF;
        return lazy.result & ((lazy.mask >> 1) + 1);
    }
    // The whole flags word, the pending operation's flags worked out.
    std::uint16_t Flags() {
        cpu.SyncFlags();
        return r.flags;
    }

    // The eight operations of 00-3F and 80-83: ADD OR ADC SBB AND SUB XOR CMP.
    // Their flags are left pending.
    [[gnu::always_inline]] std::uint32_t Alu(unsigned op, std::uint32_t a, std::uint32_t b, bool w) {
        return w ? Alu<true>(op, a, b) : Alu<false>(op, a, b);
    }
    template <bool W>
    [[gnu::always_inline]] std::uint32_t Alu(unsigned op, std::uint32_t a, std::uint32_t b) {
        constexpr std::uint32_t mask = W ? 0xFFFF : 0xFF;
        std::uint32_t res;
        Cpu::Pending kind;
        switch (op) {
            case 0: res = a + b; kind = Cpu::Pending::Add; break;
            case 2: res = a + b + (CarryFlag() ? 1u : 0u); kind = Cpu::Pending::Add; break;
            case 3: res = a - b - (CarryFlag() ? 1u : 0u); kind = Cpu::Pending::Sub; break;
            case 5: case 7: res = a - b; kind = Cpu::Pending::Sub; break;
            case 1: res = a | b; kind = Cpu::Pending::Logic; break;
            case 4: res = a & b; kind = Cpu::Pending::Logic; break;
            default: res = a ^ b; kind = Cpu::Pending::Logic; break;
        }
        SetPending(kind, a, b, res, mask);
        return res & mask;
    }

    // INC and DEC keep CF: it is written to regs.flags now, and the other
    // five are left pending.
    [[gnu::always_inline]] std::uint32_t IncDec(std::uint32_t a, bool dec, bool w) {
        const std::uint32_t mask = w ? 0xFFFF : 0xFF;
        if (lazy.kind > Cpu::Pending::Dec)
            r.flags = u16((r.flags & ~flag::CF) | Bit(lazy.result > lazy.mask, flag::CF));
        const std::uint32_t res = dec ? a - 1 : a + 1;
        SetPending(dec ? Cpu::Pending::Dec : Cpu::Pending::Inc, a, 1, res, mask);
        return res & mask;
    }

    // Shifts and rotates: reg field picks ROL ROR RCL RCR SHL SHR SETMO SAR.
    // Each is worked out in one go as `count` one-bit steps would leave it;
    // OF is what the last step leaves.
    [[gnu::always_inline]] std::uint32_t Shift(unsigned op, std::uint32_t v, unsigned count, bool w) {
        if (count == 0) return v;
        const unsigned bits = w ? 16 : 8;
        const std::uint32_t mask = w ? 0xFFFF : 0xFF;
        const std::uint32_t top = w ? 0x8000 : 0x80;
        bool cf, of;
        if (op < 4) {
            // A rotate keeps SF, ZF, AF and PF, and RCL and RCR rotate CF in.
            const std::uint32_t carry = CarryFlag() ? 1 : 0;
            // A rotate comes round again after its width (or width + 1 through
            // carry): only the rest of the count changes anything.
            switch (op) {
                case 0:
                    count = (count - 1) % bits + 1;
                    v = ((v << count) | (v >> (bits - count))) & mask;
                    cf = v & 1;
                    of = ((v & top) != 0) != cf;
                    break;
                case 1:
                    count = (count - 1) % bits + 1;
                    v = ((v >> count) | (v << (bits - count))) & mask;
                    cf = (v & top) != 0;
                    of = ((v & top) != 0) != ((v & (top >> 1)) != 0);
                    break;
                case 2: {
                    count = (count - 1) % (bits + 1) + 1;
                    const std::uint64_t x = v | (std::uint64_t{carry} << bits);
                    const std::uint64_t y = ((x << count) | (x >> (bits + 1 - count))) & ((std::uint64_t{mask} << 1) | 1);
                    v = static_cast<std::uint32_t>(y) & mask;
                    cf = (y >> bits) & 1;
                    of = ((v & top) != 0) != cf;
                    break;
                }
                default: {
                    count = (count - 1) % (bits + 1) + 1;
                    const std::uint64_t x = v | (std::uint64_t{carry} << bits);
                    const std::uint64_t y = ((x >> count) | (x << (bits + 1 - count))) & ((std::uint64_t{mask} << 1) | 1);
                    v = static_cast<std::uint32_t>(y) & mask;
                    cf = (y >> bits) & 1;
                    of = ((v & top) != 0) != ((v & (top >> 1)) != 0);
                    break;
                }
            }
            // After a logic operation or a shift the four kept flags stay
            // pending: only CF and OF change. Otherwise they are worked out.
            // CF and OF go in as bits, by arithmetic rather than by a branch:
            // they change with the data, and a branch on them would be
            // mispredicted as often as not.
            const std::uint16_t cfof = u16(Bit(cf, flag::CF) | Bit(of, flag::OF));
            if (lazy.kind >= Cpu::Pending::Logic) {
                const std::uint32_t kept = lazy.kind == Cpu::Pending::Shift ? (lazy.a & flag::AF) : 0;
                lazy.a = kept | Bit(of, flag::OF);
                lazy.result = (lazy.result & lazy.mask) | Bit(cf, lazy.mask + 1);
                lazy.kind = Cpu::Pending::Shift;
                return v;
            }
            cpu.SyncFlags();
            r.flags = u16((r.flags & ~(flag::CF | flag::OF)) | cfof);
            return v;
        } else {
            // The shifts set all six, left pending: CF in the result's carry
            // bit, OF and AF (SHL's is bit 4 of its result; the right shifts
            // clear it) apart.
            switch (op) {
                case 4:
                    cf = count <= bits && ((v >> (bits - count)) & 1);
                    v = count < bits ? (v << count) & mask : 0;
                    of = ((v & top) != 0) != cf;
                    break;
                case 5: {
                    // The value before the last step.
                    const std::uint32_t before = count <= bits ? v >> (count - 1) : 0;
                    cf = before & 1;
                    v = before >> 1;
                    of = (before & top) != 0;
                    break;
                }
                case 6:  // SETMO
                    SetArith(SZP(mask, w));
                    return mask;
                default: {
                    const std::int32_t sv = (v & top) ? static_cast<std::int32_t>(v | ~mask) : static_cast<std::int32_t>(v);
                    const std::int32_t before = sv >> (count - 1 < 31 ? count - 1 : 31);
                    cf = before & 1;
                    v = static_cast<std::uint32_t>(before >> 1) & mask;
                    of = false;
                    break;
                }
            }
            const std::uint32_t af = op == 4 ? v & flag::AF : 0;
            SetPending(Cpu::Pending::Shift, af | Bit(of, flag::OF), 0, v | Bit(cf, mask + 1), mask);
        }
        return v;
    }

    // Calls that read or move CS:IP in the registers.
    void Interrupt(std::uint8_t n) {
        r.ip = ip;
        cpu.Interrupt(n);
        ip = r.ip;
    }
    void DivideError() { Interrupt(0); }
    // Before a port's In or Out: the registers whole (the host reads them and
    // may change them; IP is taken back after).
    void ToHost() {
        cpu.SyncFlags();
        r.ip = ip;
    }

    // The flags of a subtraction a - b of the operand's width, as SUB sets them.
    static std::uint16_t SubtractFlags(std::uint32_t a, std::uint32_t b, bool w) {
        const std::uint32_t mask = w ? 0xFFFF : 0xFF;
        const std::uint32_t sign = w ? 0x8000 : 0x80;
        const std::uint32_t res = (a - b) & mask;
        std::uint16_t f = SZP(res, w);
        if (b > a) f |= flag::CF;
        if ((a ^ b ^ res) & 0x10) f |= flag::AF;
        if ((a ^ b) & (a ^ res) & sign) f |= flag::OF;
        return f;
    }

    // The flags of a + b (add) or a - b of bytes, as ADD and SUB set them.
    static std::uint16_t SubtractOrAddFlags(bool add, std::uint32_t a, std::uint32_t b) {
        if (!add) return SubtractFlags(a, b, false);
        const std::uint32_t res = a + b;
        std::uint16_t f = SZP(res & 0xFF, false);
        if (res > 0xFF) f |= flag::CF;
        if ((a ^ b ^ res) & 0x10) f |= flag::AF;
        if ((res ^ a) & (res ^ b) & 0x80) f |= flag::OF;
        return f;
    }

    // The 8086's unsigned division of a double-width `n` by `d`, bit by bit as
    // its microcode runs it: the high half is first compared with the divisor
    // (not below it: a divide error, with that comparison's flags); then each
    // step shifts the remainder and quotient left and subtracts the divisor
    // where it fits. A step whose shift carries out of the remainder
    // subtracts without touching the flags; every other step leaves the
    // flags of its trial subtraction. CF ends as the top quotient bit
    // inverted. Returns false on a divide error; `flags` is set either way.
    static bool Divide(std::uint32_t n, std::uint32_t d, bool w, std::uint32_t& quotient,
                       std::uint32_t& remainder, std::uint16_t& flags) {
        const unsigned bits = w ? 16 : 8;
        const std::uint32_t mask = w ? 0xFFFF : 0xFF;
        const std::uint32_t top = w ? 0x8000 : 0x80;
        std::uint32_t a = n >> bits, c = n & mask;
        flags = SubtractFlags(a, d, w);
        if (a >= d) return false;
        for (unsigned i = 0; i < bits; ++i) {
            const bool out = (a & top) != 0;
            a = ((a << 1) | ((c & top) ? 1 : 0)) & mask;
            c = (c << 1) & mask;
            if (out) {
                a = (a - d) & mask;
                c |= 1;
            } else {
                flags = SubtractFlags(a, d, w);
                if (a >= d) {
                    a -= d;
                    c |= 1;
                }
            }
        }
        flags = u16((flags & ~flag::CF) | ((c & top) ? 0 : flag::CF));
        quotient = c;
        remainder = a;
        return true;
    }

    // F6/F7 reg 4-7. The flags the documentation leaves undefined are as the
    // 8086's microcode leaves them:
    //   MUL    SF, ZF, PF from the high half of the product (AH, or DX); AF
    //          cleared.
    //   IMUL   SF, ZF, PF and AF from the high half plus the low half's sign
    //          bit (the sum is 0 exactly when the high half only extends the
    //          sign, which is how CF and OF are found).
    //   DIV    as Divide leaves them.
    //   IDIV   Divide on the magnitudes, then CF and OF cleared; a quotient
    //          magnitude above 7F (7FFF) is a divide error with Divide's flags.
    // A REP or REPNE prefix before IMUL or IDIV negates the product or the
    // quotient: the microcode's sign flip-flop starts set by the prefix.
    [[gnu::always_inline]] void MulDiv(unsigned op, bool w) {
        const std::uint32_t src = ReadE(w);
        const unsigned bits = w ? 16 : 8;
        const std::uint32_t mask = w ? 0xFFFF : 0xFF;
        const std::uint32_t top = w ? 0x8000 : 0x80;
        const std::uint32_t acc = w ? r.ax : r.al();
        auto store = [&](std::uint32_t high, std::uint32_t low) {
            if (w) {
                r.ax = u16(low);
                r.dx = u16(high);
            } else {
                r.ax = u16((high << 8) | low);
            }
        };
        auto signedValue = [&](std::uint32_t v) {
            return static_cast<std::int64_t>(v & mask) - ((v & top) ? static_cast<std::int64_t>(mask) + 1 : 0);
        };
        switch (op) {
            case 4: {  // MUL
                const std::uint32_t p = acc * src;
                const std::uint32_t high = p >> bits;
                store(high, p & mask);
                std::uint16_t f = SZP(high, w);
                if (high) f |= flag::CF | flag::OF;
                SetArith(f);
                return;
            }
            case 5: {  // IMUL
                std::int64_t p = signedValue(acc) * signedValue(src);
                if (repeat) p = -p;
                const std::uint32_t up = static_cast<std::uint32_t>(p);
                const std::uint32_t high = (up >> bits) & mask, low = up & mask;
                store(high, low);
                const std::uint32_t sum = high + ((low & top) ? 1 : 0);
                std::uint16_t f = SZP(sum & mask, w);
                if ((sum ^ high) & 0x10) f |= flag::AF;
                if (sum & mask) f |= flag::CF | flag::OF;
                SetArith(f);
                return;
            }
            case 6: {  // DIV
                const std::uint32_t n = w ? (static_cast<std::uint32_t>(r.dx) << 16) | r.ax : r.ax;
                std::uint32_t q = 0, m = 0;
                std::uint16_t f = 0;
                const bool ok = Divide(n, src, w, q, m, f);
                SetArith(f);
                if (!ok) return DivideError();
                store(m, q);
                return;
            }
            default: {  // IDIV
                const std::uint32_t n = w ? (static_cast<std::uint32_t>(r.dx) << 16) | r.ax : r.ax;
                const bool negativeDividend = (n >> (2 * bits - 1)) & 1;
                const bool negativeDivisor = (src & top) != 0;
                const std::uint32_t wide = w ? 0xFFFFFFFFu : 0xFFFFu;
                const std::uint32_t magnitude = (negativeDividend ? 0u - n : n) & wide;
                const std::uint32_t divisor = (negativeDivisor ? 0u - src : src) & mask;
                std::uint32_t q = 0, m = 0;
                std::uint16_t f = 0;
                bool ok = Divide(magnitude, divisor, w, q, m, f);
                if (ok && q > (top - 1)) ok = false;
                if (!ok) {
                    SetArith(f);
                    return DivideError();
                }
                SetArith(u16(f & ~(flag::CF | flag::OF)));
                const bool negate = (negativeDividend != negativeDivisor) != (repeat != 0);
                store((negativeDividend ? 0u - m : m) & mask, (negate ? 0u - q : q) & mask);
                return;
            }
        }
    }

    [[gnu::always_inline]] bool Condition(unsigned c) {
        bool result;
        switch (c >> 1) {
            case 1: result = CarryFlag(); break;
            case 2: result = ZeroFlag(); break;
            case 3: result = CarryFlag() || ZeroFlag(); break;
            case 4: result = SignFlag(); break;
            default: {
                const std::uint16_t f = Flags();
                switch (c >> 1) {
                    case 0: result = f & flag::OF; break;
                    case 5: result = f & flag::PF; break;
                    case 6: result = ((f & flag::SF) != 0) != ((f & flag::OF) != 0); break;
                    default: result = (f & flag::ZF) || (((f & flag::SF) != 0) != ((f & flag::OF) != 0)); break;
                }
                break;
            }
        }
        return (c & 1) ? !result : result;
    }

    [[gnu::always_inline]] void JumpShort(bool taken) {
        std::uint16_t d = static_cast<std::uint16_t>(static_cast<std::int8_t>(Fetch8()));
        if (taken) ip = u16(ip + d);
    }

    // One iteration of string instruction Op, its source segment and the
    // step of SI and DI given.
    template <std::uint8_t Op>
    [[gnu::always_inline]] void StringStep(std::uint16_t seg, std::uint16_t delta) {
        constexpr bool w = Op & 1;
        switch (Op & 0xFE) {
            case 0xA4:
                if (w) Write16(r.es, r.di, Read16(seg, r.si));
                else Write8(r.es, r.di, Read8(seg, r.si));
                r.si = u16(r.si + delta);
                r.di = u16(r.di + delta);
                break;
            case 0xA6: {
                std::uint32_t a = w ? Read16(seg, r.si) : Read8(seg, r.si);
                std::uint32_t b = w ? Read16(r.es, r.di) : Read8(r.es, r.di);
                Alu<w>(7, a, b);
                r.si = u16(r.si + delta);
                r.di = u16(r.di + delta);
                break;
            }
            case 0xAA:
                if (w) Write16(r.es, r.di, r.ax);
                else Write8(r.es, r.di, r.al());
                r.di = u16(r.di + delta);
                break;
            case 0xAC:
                if (w) r.ax = Read16(seg, r.si);
                else r.set_al(Read8(seg, r.si));
                r.si = u16(r.si + delta);
                break;
            default: {  // AE, AF
                std::uint32_t b = w ? Read16(r.es, r.di) : Read8(r.es, r.di);
                Alu<w>(7, w ? r.ax : r.al(), b);
                r.di = u16(r.di + delta);
                break;
            }
        }
    }

    // String instruction Op, once or, after REP, REPE or REPNE, as many times
    // as CX and (for CMPS and SCAS) ZF say, `limit` iterations at most.
    template <std::uint8_t Op>
    void StringOf(std::uint64_t limit) {
        constexpr bool w = Op & 1;
        constexpr bool compares = (Op & 0xFE) == 0xA6 || (Op & 0xFE) == 0xAE;
        const std::uint16_t delta = (r.flags & flag::DF) ? u16(w ? 0xFFFE : 0xFFFF) : u16(w ? 2 : 1);
        const std::uint16_t seg = DataSeg();
        iterations = 1;
        if (!repeat) return StringStep<Op>(seg, delta);
        if (r.cx == 0) return;
        std::uint32_t n = 0;
        bool more;
        do {
            StringStep<Op>(seg, delta);
            ++n;
            r.cx = u16(r.cx - 1u);
            more = r.cx != 0;
            if (compares && more) more = (repeat == 0xF3) == ZeroFlag();
        } while (more && n < limit);
        iterations = n;
        if (more) {
            ip = startIp;
            cpu.stringContinues_ = true;
        }
    }

    [[gnu::always_inline]] void String(std::uint8_t op, std::uint64_t limit) {
        switch (op) {
            case 0xA4: return StringOf<0xA4>(limit);
            case 0xA5: return StringOf<0xA5>(limit);
            case 0xA6: return StringOf<0xA6>(limit);
            case 0xA7: return StringOf<0xA7>(limit);
            case 0xAA: return StringOf<0xAA>(limit);
            case 0xAB: return StringOf<0xAB>(limit);
            case 0xAC: return StringOf<0xAC>(limit);
            case 0xAD: return StringOf<0xAD>(limit);
            case 0xAE: return StringOf<0xAE>(limit);
            default: return StringOf<0xAF>(limit);
        }
    }

    // The parts run seldom, each out of line in an executor of its own made
    // from the fields it reads: the executor's own fields never leave it, so
    // the compiler keeps them in host registers or drops those unused.
    [[gnu::noinline]] static void MulDivApart(Cpu& cpu, unsigned mod, unsigned rm, std::uint16_t seg,
                                              std::uint16_t off, std::uint8_t repeat, unsigned op, bool w) {
        CpuInternals y(cpu);
        y.mod = mod;
        y.rm = rm;
        y.eaSeg = seg;
        y.eaOff = off;
        y.repeat = repeat;
        y.MulDiv(op, w);
        cpu.regs.ip = y.ip;
    }
    [[gnu::noinline]] static void GroupFFApart(Cpu& cpu, unsigned mod, unsigned rm, std::uint16_t seg,
                                               std::uint16_t off, std::int8_t segOverride, unsigned op) {
        CpuInternals y(cpu);
        y.mod = mod;
        y.rm = rm;
        y.eaSeg = seg;
        y.eaOff = off;
        y.segOverride = segOverride;
        y.GroupFF(op);
        cpu.regs.ip = y.ip;
    }
    // Returns the iterations run.
    [[gnu::noinline]] static std::uint32_t StringApart(Cpu& cpu, std::int8_t segOverride, std::uint8_t repeat,
                                                       std::uint16_t startIp, std::uint8_t op, std::uint64_t limit) {
        CpuInternals y(cpu);
        y.segOverride = segOverride;
        y.repeat = repeat;
        y.startIp = startIp;
        y.String(op, limit);
        cpu.regs.ip = y.ip;
        return y.iterations;
    }

    void FarJump(std::uint16_t seg, std::uint16_t off) {
        r.cs = seg;
        ip = off;
    }

    // FF /2 to /7 (and FE /2 to /7) on a word operand.
    [[gnu::always_inline]] void GroupFF(unsigned op) {
        switch (op) {
            case 2: {
                std::uint16_t target = ReadE(true);
                Push(ip);
                ip = target;
                break;
            }
            case 3: {
                MemoryOnly();
                std::uint16_t off = Read16(eaSeg, eaOff);
                std::uint16_t seg = Read16(eaSeg, u16(eaOff + 2u));
                Push(r.cs);
                Push(ip);
                FarJump(seg, off);
                break;
            }
            case 4: ip = ReadE(true); break;
            case 5: {
                MemoryOnly();
                std::uint16_t off = Read16(eaSeg, eaOff);
                FarJump(Read16(eaSeg, u16(eaOff + 2u)), off);
                break;
            }
            default: {  // 6, 7: PUSH
                if (mod == 3 && rm == 4) {
                    Push(u16(r.sp - 2u));
                } else {
                    Push(ReadE(true));
                }
                break;
            }
        }
    }

    // 00-3B: the eight operations between a register and r/m, either way.
    template <bool W, bool ToReg>
    [[gnu::always_inline]] void Arithmetic(unsigned op) {
        const Operand o = Decode();
        if (ToReg) {
            const std::uint32_t res = Alu<W>(op, ReadG<W>(o), ReadE<W>(o));
            if (op != 7) WriteG<W>(o, res);
        } else {
            const std::uint32_t res = Alu<W>(op, ReadE<W>(o), ReadG<W>(o));
            if (op != 7) WriteE<W>(o, res);
        }
    }
    // 80-83: the eight operations of r/m and an immediate (83: a byte, sign-extended).
    template <bool W, bool SignedByte>
    [[gnu::always_inline]] void ArithmeticImmediate() {
        const Operand o = Decode();
        std::uint32_t imm;
        if (!W) imm = Fetch8();
        else if (SignedByte) imm = static_cast<std::uint16_t>(static_cast<std::int8_t>(Fetch8()));
        else imm = Fetch16();
        const std::uint32_t res = Alu<W>(o.reg, ReadE<W>(o), imm);
        if (o.reg != 7) WriteE<W>(o, res);
    }
    // 88-8B.
    template <bool W, bool ToReg>
    [[gnu::always_inline]] void Move() {
        const Operand o = Decode();
        if (ToReg) WriteG<W>(o, ReadE<W>(o));
        else WriteE<W>(o, ReadG<W>(o));
    }

    // D0-D3: a shift or rotate of r/m by 1 or by CL.
    template <bool W, bool ByCl>
    [[gnu::always_inline]] void ShiftRotate() {
        const Operand o = Decode();
        const unsigned count = ByCl ? r.cl() : 1;
        if (count == 0) return;
        WriteE<W>(o, Shift(o.reg, ReadE<W>(o), count, W));
    }
    // FE, FF: INC and DEC of r/m; the rest of the group from the fields.
    template <bool W>
    [[gnu::always_inline]] void Group() {
        const Operand o = Decode();
        if (o.reg == 0) {
            WriteE<W>(o, IncDec(ReadE<W>(o), false, W));
            return;
        }
        if (o.reg == 1) {
            WriteE<W>(o, IncDec(ReadE<W>(o), true, W));
            return;
        }
        r.ip = ip;
        GroupFFApart(cpu, o.mod, o.rm, o.seg, o.off, segOverride, o.reg);
        ip = r.ip;
    }

    // Runs the instruction whose first byte `op` has been fetched (IP is past it).
    // A repeated string instruction runs `limit` iterations at most, and adds
    // to `ran` those it ran beyond its first.
    // IP stands in the registers again when it returns.
    [[gnu::always_inline]] Cpu::Exec Execute(std::uint64_t limit, std::uint8_t op, std::uint64_t& ran) {
        const Cpu::Exec result = Instruction(limit, op, ran);
        r.ip = ip;
        return result;
    }
    [[gnu::always_inline]] inline Cpu::Exec Instruction(std::uint64_t limit, std::uint8_t op, std::uint64_t& ran);
};

inline Cpu::Exec CpuInternals::Instruction(std::uint64_t limit, std::uint8_t op, std::uint64_t& ran) {
    int prefixes = 0;
    for (;;) {
        switch (op) {
            // Prefixes.
            case 0x26: case 0x2E: case 0x36: case 0x3E:
                segOverride = static_cast<std::int8_t>((op >> 3) & 3);
                goto prefix;
            case 0xF0: case 0xF1:
                goto prefix;
            case 0xF2: case 0xF3:
                repeat = op;
                goto prefix;

            // The arithmetic block 00-3F.
            case 0x00: case 0x08: case 0x10: case 0x18: case 0x20: case 0x28: case 0x30: case 0x38:
                Arithmetic<false, false>((op >> 3) & 7u);
                return Cpu::Exec::Ran;
            case 0x01: case 0x09: case 0x11: case 0x19: case 0x21: case 0x29: case 0x31: case 0x39:
                Arithmetic<true, false>((op >> 3) & 7u);
                return Cpu::Exec::Ran;
            case 0x02: case 0x0A: case 0x12: case 0x1A: case 0x22: case 0x2A: case 0x32: case 0x3A:
                Arithmetic<false, true>((op >> 3) & 7u);
                return Cpu::Exec::Ran;
            case 0x03: case 0x0B: case 0x13: case 0x1B: case 0x23: case 0x2B: case 0x33: case 0x3B:
                Arithmetic<true, true>((op >> 3) & 7u);
                return Cpu::Exec::Ran;
            case 0x04: case 0x0C: case 0x14: case 0x1C: case 0x24: case 0x2C: case 0x34: case 0x3C: {
                const unsigned aop = (op >> 3) & 7;
                std::uint32_t res = Alu(aop, r.al(), Fetch8(), false);
                if (aop != 7) r.set_al(u8(res));
                return Cpu::Exec::Ran;
            }
            case 0x05: case 0x0D: case 0x15: case 0x1D: case 0x25: case 0x2D: case 0x35: case 0x3D: {
                const unsigned aop = (op >> 3) & 7;
                std::uint32_t res = Alu(aop, r.ax, Fetch16(), true);
                if (aop != 7) r.ax = u16(res);
                return Cpu::Exec::Ran;
            }
            case 0x06: case 0x0E: case 0x16: case 0x1E:
                Push(r.Segment((op >> 3) & 3u));
                return Cpu::Exec::Ran;
            case 0x07: case 0x0F: case 0x17: case 0x1F:
                r.Segment((op >> 3) & 3u) = Pop();
                if (op != 0x17) return Cpu::Exec::Ran;
                cpu.interruptShadow_ = true;
                return Cpu::Exec::Check;
            case 0x27: case 0x2F: {  // DAA, DAS
                // One addition (subtraction) of the correction 00, 06, 60 or
                // 66, chosen from AL and the flags as they were: 06 when the
                // low digit is above 9 or AF is set, 60 when AL is above 99
                // or CF is set. AF and CF say which halves were corrected
                // (no borrow of the 06 alone sets DAS's CF); OF is that
                // operation's overflow.
                cpu.SyncFlags();
                const std::uint8_t al = r.al();
                const bool low = (al & 0x0F) > 9 || (r.flags & flag::AF);
                const bool high = al > 0x99 || (r.flags & flag::CF);
                const std::uint8_t fix = u8((low ? 0x06 : 0) | (high ? 0x60 : 0));
                const std::uint8_t res = op == 0x27 ? u8(al + fix) : u8(al - fix);
                std::uint16_t f = SZP(res, false);
                const unsigned overflow = op == 0x27 ? (res ^ al) & (res ^ fix) : (al ^ fix) & (al ^ res);
                if (overflow & 0x80) f |= flag::OF;
                if (low) f |= flag::AF;
                if (high) f |= flag::CF;
                r.set_al(res);
                SetArith(f);
                return Cpu::Exec::Ran;
            }
            case 0x37: case 0x3F: {  // AAA, AAS
                // Adjusting: the flags of AL + 6 (AL - 6) with AF and CF
                // set. Not adjusting: SF, ZF, PF from AL as it was, the
                // others cleared.
                cpu.SyncFlags();
                const std::uint8_t al = r.al();
                std::uint8_t ah = r.ah();
                std::uint8_t res = al;
                std::uint16_t f;
                if ((al & 0x0F) > 9 || (r.flags & flag::AF)) {
                    res = op == 0x37 ? u8(al + 6u) : u8(al - 6u);
                    ah = op == 0x37 ? u8(ah + 1u) : u8(ah - 1u);
                    f = u16(SubtractOrAddFlags(op == 0x37, al, 6) | flag::AF | flag::CF);
                } else {
                    f = SZP(al, false);
                }
                r.ax = u16((ah << 8) | (res & 0x0F));
                SetArith(f);
                return Cpu::Exec::Ran;
            }
            case 0x40: case 0x41: case 0x42: case 0x43: case 0x44: case 0x45: case 0x46: case 0x47:
                r.Word(op & 7u) = u16(IncDec(r.Word(op & 7u), false, true));
                return Cpu::Exec::Ran;
            case 0x48: case 0x49: case 0x4A: case 0x4B: case 0x4C: case 0x4D: case 0x4E: case 0x4F:
                r.Word(op & 7u) = u16(IncDec(r.Word(op & 7u), true, true));
                return Cpu::Exec::Ran;
            case 0x50: case 0x51: case 0x52: case 0x53: case 0x55: case 0x56: case 0x57:
                Push(r.Word(op & 7u));
                return Cpu::Exec::Ran;
            case 0x54:  // PUSH SP: the 8086 pushes the decremented SP
                Push(u16(r.sp - 2u));
                return Cpu::Exec::Ran;
            case 0x58: case 0x59: case 0x5A: case 0x5B: case 0x5C: case 0x5D: case 0x5E: case 0x5F: {
                std::uint16_t v = Pop();
                r.Word(op & 7u) = v;
                return Cpu::Exec::Ran;
            }
            // Each condition apart, so that the flag it reads is known.
            case 0x60: case 0x70: JumpShort(Condition(0)); return Cpu::Exec::Ran;
            case 0x61: case 0x71: JumpShort(Condition(1)); return Cpu::Exec::Ran;
            case 0x62: case 0x72: JumpShort(Condition(2)); return Cpu::Exec::Ran;
            case 0x63: case 0x73: JumpShort(Condition(3)); return Cpu::Exec::Ran;
            case 0x64: case 0x74: JumpShort(Condition(4)); return Cpu::Exec::Ran;
            case 0x65: case 0x75: JumpShort(Condition(5)); return Cpu::Exec::Ran;
            case 0x66: case 0x76: JumpShort(Condition(6)); return Cpu::Exec::Ran;
            case 0x67: case 0x77: JumpShort(Condition(7)); return Cpu::Exec::Ran;
            case 0x68: case 0x78: JumpShort(Condition(8)); return Cpu::Exec::Ran;
            case 0x69: case 0x79: JumpShort(Condition(9)); return Cpu::Exec::Ran;
            case 0x6A: case 0x7A: JumpShort(Condition(10)); return Cpu::Exec::Ran;
            case 0x6B: case 0x7B: JumpShort(Condition(11)); return Cpu::Exec::Ran;
            case 0x6C: case 0x7C: JumpShort(Condition(12)); return Cpu::Exec::Ran;
            case 0x6D: case 0x7D: JumpShort(Condition(13)); return Cpu::Exec::Ran;
            case 0x6E: case 0x7E: JumpShort(Condition(14)); return Cpu::Exec::Ran;
            case 0x6F: case 0x7F: JumpShort(Condition(15)); return Cpu::Exec::Ran;
            case 0x80: case 0x82:
                ArithmeticImmediate<false, false>();
                return Cpu::Exec::Ran;
            case 0x81:
                ArithmeticImmediate<true, false>();
                return Cpu::Exec::Ran;
            case 0x83:
                ArithmeticImmediate<true, true>();
                return Cpu::Exec::Ran;
            case 0x84: case 0x85: {
                const bool w = op & 1;
                ModRM();
                Alu(4, ReadE(w), ReadG(w), w);
                return Cpu::Exec::Ran;
            }
            case 0x86: case 0x87: {
                const bool w = op & 1;
                ModRM();
                std::uint16_t a = ReadE(w);
                std::uint16_t b = ReadG(w);
                WriteE(w, b);
                WriteG(w, a);
                return Cpu::Exec::Ran;
            }
            case 0x88: Move<false, false>(); return Cpu::Exec::Ran;
            case 0x89: Move<true, false>(); return Cpu::Exec::Ran;
            case 0x8A: Move<false, true>(); return Cpu::Exec::Ran;
            case 0x8B: Move<true, true>(); return Cpu::Exec::Ran;
            case 0x8C:
                ModRM();
                WriteE(true, r.Segment(reg & 3));
                return Cpu::Exec::Ran;
            case 0x8D:
                ModRM();
                MemoryOnly();
                r.Word(reg) = eaOff;
                return Cpu::Exec::Ran;
            case 0x8E: {
                ModRM();
                std::uint16_t v = ReadE(true);
                r.Segment(reg & 3) = v;
                if ((reg & 3) != 2) return Cpu::Exec::Ran;
                cpu.interruptShadow_ = true;
                return Cpu::Exec::Check;
            }
            case 0x8F: {
                ModRM();
                std::uint16_t v = Pop();
                WriteE(true, v);
                return Cpu::Exec::Ran;
            }
            case 0x90:
                return Cpu::Exec::Ran;
            case 0x91: case 0x92: case 0x93: case 0x94: case 0x95: case 0x96: case 0x97: {
                std::uint16_t t = r.Word(op & 7u);
                r.Word(op & 7u) = r.ax;
                r.ax = t;
                return Cpu::Exec::Ran;
            }
            case 0x98:
                r.ax = u16(static_cast<std::uint32_t>(static_cast<std::int8_t>(r.al())));
                return Cpu::Exec::Ran;
            case 0x99:
                r.dx = (r.ax & 0x8000) ? 0xFFFF : 0x0000;
                return Cpu::Exec::Ran;
            case 0x9A: {
                std::uint16_t off = Fetch16();
                std::uint16_t seg = Fetch16();
                Push(r.cs);
                Push(ip);
                FarJump(seg, off);
                return Cpu::Exec::Ran;
            }
            case 0x9B:
                return Cpu::Exec::Ran;
            case 0x9C:
                Push(Flags());
                return Cpu::Exec::Ran;
            case 0x9D:
                r.SetFlags(Pop());
                lazy.kind = Cpu::Pending::None;
                return Cpu::Exec::Check;
            case 0x9E:
                r.flags = u16((Flags() & 0xFF00) | (r.ah() & 0xD5) | 0x02);
                return Cpu::Exec::Ran;
            case 0x9F:
                r.set_ah(u8(Flags()));
                return Cpu::Exec::Ran;
            case 0xA0:
                r.set_al(Read8(DataSeg(), Fetch16()));
                return Cpu::Exec::Ran;
            case 0xA1:
                r.ax = Read16(DataSeg(), Fetch16());
                return Cpu::Exec::Ran;
            case 0xA2:
                Write8(DataSeg(), Fetch16(), r.al());
                return Cpu::Exec::Ran;
            case 0xA3:
                Write16(DataSeg(), Fetch16(), r.ax);
                return Cpu::Exec::Ran;
            case 0xA4: case 0xA5: case 0xA6: case 0xA7:
            case 0xAA: case 0xAB: case 0xAC: case 0xAD: case 0xAE: case 0xAF:
                r.ip = ip;
                // It began at its first prefix, before the opcode.
                ran += StringApart(cpu, segOverride, repeat, u16(ip - 1u - static_cast<unsigned>(prefixes)), op, limit) - 1;
                ip = r.ip;
                return Cpu::Exec::Ran;
            case 0xA8:
                Alu(4, r.al(), Fetch8(), false);
                return Cpu::Exec::Ran;
            case 0xA9:
                Alu(4, r.ax, Fetch16(), true);
                return Cpu::Exec::Ran;
            case 0xB0: case 0xB1: case 0xB2: case 0xB3: case 0xB4: case 0xB5: case 0xB6: case 0xB7:
                r.SetByte(op & 7u, Fetch8());
                return Cpu::Exec::Ran;
            case 0xB8: case 0xB9: case 0xBA: case 0xBB: case 0xBC: case 0xBD: case 0xBE: case 0xBF:
                r.Word(op & 7u) = Fetch16();
                return Cpu::Exec::Ran;
            case 0xC0: case 0xC2: {
                std::uint16_t n = Fetch16();
                ip = Pop();
                r.sp = u16(r.sp + n);
                return Cpu::Exec::Ran;
            }
            case 0xC1: case 0xC3:
                ip = Pop();
                return Cpu::Exec::Ran;
            case 0xC4: case 0xC5: {
                ModRM();
                MemoryOnly();
                std::uint16_t off = Read16(eaSeg, eaOff);
                std::uint16_t seg = Read16(eaSeg, u16(eaOff + 2u));
                r.Word(reg) = off;
                if (op == 0xC4) r.es = seg;
                else r.ds = seg;
                return Cpu::Exec::Ran;
            }
            case 0xC6:
                ModRM();
                WriteE(false, Fetch8());
                return Cpu::Exec::Ran;
            case 0xC7:
                ModRM();
                WriteE(true, Fetch16());
                return Cpu::Exec::Ran;
            case 0xC8: case 0xCA: {
                std::uint16_t n = Fetch16();
                ip = Pop();
                r.cs = Pop();
                r.sp = u16(r.sp + n);
                return Cpu::Exec::Ran;
            }
            case 0xC9: case 0xCB:
                ip = Pop();
                r.cs = Pop();
                return Cpu::Exec::Ran;
            case 0xCC:
                Interrupt(3);
                return Cpu::Exec::Ran;
            case 0xCD:
                Interrupt(Fetch8());
                return Cpu::Exec::Ran;
            case 0xCE:
                if (Flags() & flag::OF) Interrupt(4);
                return Cpu::Exec::Ran;
            case 0xCF:
                cpu.ReturnFromInterrupt();
                ip = r.ip;
                return Cpu::Exec::Check;
            case 0xD0: ShiftRotate<false, false>(); return Cpu::Exec::Ran;
            case 0xD1: ShiftRotate<true, false>(); return Cpu::Exec::Ran;
            case 0xD2: ShiftRotate<false, true>(); return Cpu::Exec::Ran;
            case 0xD3: ShiftRotate<true, true>(); return Cpu::Exec::Ran;
            case 0xD4: {  // AAM
                // AAM divides with DIV's microcode: a base of 0 fails its first
                // comparison (0 - 0), a divide error with that comparison's
                // flags. Otherwise SF, ZF, PF from AL; OF, AF, CF cleared.
                std::uint8_t base = Fetch8();
                if (base == 0) {
                    SetArith(SubtractFlags(0, 0, false));
                    DivideError();
                    return Cpu::Exec::Ran;
                }
                std::uint8_t al = r.al();
                r.ax = u16(((al / base) << 8) | (al % base));
                SetArith(SZP(r.al(), false));
                return Cpu::Exec::Ran;
            }
            case 0xD5: {  // AAD
                // Every flag as the final addition AL + (AH * base) leaves it.
                std::uint8_t base = Fetch8();
                const std::uint8_t product = u8(r.ah() * base);
                std::uint8_t al = u8(r.al() + product);
                SetArith(SubtractOrAddFlags(true, r.al(), product));
                r.ax = al;
                return Cpu::Exec::Ran;
            }
            case 0xD6:
                r.set_al(CarryFlag() ? 0xFF : 0x00);
                return Cpu::Exec::Ran;
            case 0xD7:
                r.set_al(Read8(DataSeg(), u16(r.bx + r.al())));
                return Cpu::Exec::Ran;
            case 0xD8: case 0xD9: case 0xDA: case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF:
                ModRM();
                return Cpu::Exec::Ran;
            case 0xE0:
                r.cx = u16(r.cx - 1u);
                JumpShort(r.cx != 0 && !ZeroFlag());
                return Cpu::Exec::Ran;
            case 0xE1:
                r.cx = u16(r.cx - 1u);
                JumpShort(r.cx != 0 && ZeroFlag());
                return Cpu::Exec::Ran;
            case 0xE2:
                r.cx = u16(r.cx - 1u);
                JumpShort(r.cx != 0);
                return Cpu::Exec::Ran;
            case 0xE3:
                JumpShort(r.cx == 0);
                return Cpu::Exec::Ran;
            case 0xE4: {
                const std::uint8_t port = Fetch8();
                ToHost();
                r.set_al(cpu.host_.In(port));
                ip = r.ip;
                return Cpu::Exec::Check;
            }
            case 0xE5: {
                const std::uint16_t port = Fetch8();
                ToHost();
                std::uint8_t lo = cpu.host_.In(port);
                r.ax = u16(lo | (cpu.host_.In(u16(port + 1u)) << 8));
                ip = r.ip;
                return Cpu::Exec::Check;
            }
            case 0xE6: {
                const std::uint8_t port = Fetch8();
                ToHost();
                cpu.host_.Out(port, r.al());
                ip = r.ip;
                return Cpu::Exec::Check;
            }
            case 0xE7: {
                const std::uint16_t port = Fetch8();
                ToHost();
                cpu.host_.Out(port, r.al());
                cpu.host_.Out(u16(port + 1u), r.ah());
                ip = r.ip;
                return Cpu::Exec::Check;
            }
            case 0xE8: {
                std::uint16_t d = Fetch16();
                Push(ip);
                ip = u16(ip + d);
                return Cpu::Exec::Ran;
            }
            case 0xE9: {
                std::uint16_t d = Fetch16();
                ip = u16(ip + d);
                return Cpu::Exec::Ran;
            }
            case 0xEA: {
                std::uint16_t off = Fetch16();
                FarJump(Fetch16(), off);
                return Cpu::Exec::Ran;
            }
            case 0xEB:
                JumpShort(true);
                return Cpu::Exec::Ran;
            case 0xEC:
                ToHost();
                r.set_al(cpu.host_.In(r.dx));
                ip = r.ip;
                return Cpu::Exec::Check;
            case 0xED: {
                ToHost();
                std::uint8_t lo = cpu.host_.In(r.dx);
                r.ax = u16(lo | (cpu.host_.In(u16(r.dx + 1u)) << 8));
                ip = r.ip;
                return Cpu::Exec::Check;
            }
            case 0xEE:
                ToHost();
                cpu.host_.Out(r.dx, r.al());
                ip = r.ip;
                return Cpu::Exec::Check;
            case 0xEF:
                ToHost();
                cpu.host_.Out(r.dx, r.al());
                cpu.host_.Out(u16(r.dx + 1u), r.ah());
                ip = r.ip;
                return Cpu::Exec::Check;
            case 0xF4:
                cpu.halted_ = true;
                return Cpu::Exec::Halted;
            case 0xF5:
                r.flags = u16(Flags() ^ flag::CF);
                return Cpu::Exec::Ran;
            case 0xF6: case 0xF7: {
                const bool w = op & 1;
                ModRM();
                switch (reg) {
                    case 0: case 1:
                        Alu(4, ReadE(w), w ? Fetch16() : Fetch8(), w);
                        break;
                    case 2:
                        WriteE(w, ~static_cast<std::uint32_t>(ReadE(w)));
                        break;
                    case 3: {
                        std::uint32_t v = ReadE(w);
                        WriteE(w, Alu(5, 0, v, w));
                        break;
                    }
                    default:
                        r.ip = ip;
                        MulDivApart(cpu, mod, rm, eaSeg, eaOff, repeat, reg, w);
                        ip = r.ip;
                        break;
                }
                return Cpu::Exec::Ran;
            }
            case 0xF8: r.flags = u16(Flags() & ~flag::CF); return Cpu::Exec::Ran;
            case 0xF9: r.flags = u16(Flags() | flag::CF); return Cpu::Exec::Ran;
            case 0xFA: r.flags &= u16(~flag::IF); return Cpu::Exec::Ran;
            case 0xFB: r.flags |= flag::IF; return Cpu::Exec::Ran;
            case 0xFC: r.flags &= u16(~flag::DF); return Cpu::Exec::Ran;
            case 0xFD: r.flags |= flag::DF; return Cpu::Exec::Ran;
            case 0xFE:
                Group<false>();
                return Cpu::Exec::Ran;
            case 0xFF:
                Group<true>();
                return Cpu::Exec::Ran;
            default:  // every byte has its case above
                __builtin_unreachable();
        }
    prefix:
        if (++prefixes == kMaxPrefixes) {
            // A run of prefixes alone: it ends here as an instruction of its
            // own, when the next byte is a prefix too.
            std::uint8_t next = u8(cells[Memory::Physical(r.cs, ip)]);
            if (PrimaryOpcode(next).IsPrefix()) return Cpu::Exec::Ran;
        }
        op = Fetch8();
    }
}

Cpu::Exec Cpu::ExecuteOne(std::uint32_t repeatLimit) {
    std::uint32_t address = Memory::Physical(regs.cs, regs.ip);
    stringContinues_ = false;
    if (address - kTrapBase < 256) {
        lastIterations_ = 1;
        SyncFlags();
        host_.Trap(static_cast<std::uint8_t>(address - kTrapBase), *this);
        return Exec::Trapped;
    }
    interruptShadow_ = false;
    CpuInternals x(*this);
    std::uint64_t extra = 0;
    Exec result = x.Execute(repeatLimit, x.Fetch8(), extra);
    lastIterations_ = static_cast<std::uint32_t>(1 + extra);
    return result;
}

bool Cpu::EnterPendingInterrupt() {
    if (!pendingCount_ || !(regs.flags & flag::IF) || interruptShadow_) return false;
    for (unsigned word = 0; word < pending_.size(); ++word) {
        if (!pending_[word]) continue;
        unsigned bit = static_cast<unsigned>(__builtin_ctzll(pending_[word]));
        pending_[word] &= ~(std::uint64_t{1} << bit);
        --pendingCount_;
        Interrupt(static_cast<std::uint8_t>(word * 64 + bit));
        return true;
    }
    return false;
}

StepResult Cpu::Step() {
    EnterPendingInterrupt();
    if (halted_) return StepResult::Halted;
    const bool traced = (regs.flags & flag::TF) != 0;
    Exec result = ExecuteOne(1);
    SyncFlags();
    instructions_ += lastIterations_;
    if (result == Exec::Trapped) return StepResult::Trapped;
    if (traced && (regs.flags & flag::TF) && !interruptShadow_) Interrupt(1);
    return result == Exec::Halted ? StepResult::Halted : StepResult::Ran;
}

void Cpu::Mark(std::uint32_t address, bool on) {
    address &= Memory::kMask;
    // A trap address stays marked.
    if (!on && address - kTrapBase < 256) return;
    memory.Marks()[address] = on ? 1 : 0;
}

void Cpu::MarkStops(const Breakpoints* stops, bool on) {
    if (!trapsMarked_) {
        trapsMarked_ = true;
        for (std::uint32_t n = 0; n < 256; ++n) Mark(kTrapBase + n, true);
    }
    if (!stops) return;
    for (std::size_t i = 0; i < stops->count; ++i) Mark(stops->physical[i], on);
}

std::uint64_t Cpu::Run(std::uint64_t budget, const Breakpoints* stops) {
    stopRequested_ = false;
    // Entry and exit stay cheap: the host leaves and enters Run at every
    // trap.
    if (stops || !trapsMarked_) MarkStops(stops, true);
    std::uint64_t ran = 0;
    auto finish = [&](StopReason why) {
        if (stops) MarkStops(stops, false);
        SyncFlags();
        instructions_ += ran;
        lastStop_ = why;
        stopRequested_ = false;
        return ran;
    };
    CpuInternals x(*this);
    // Neither moves during a Run.
    const Cell* const cells = memory.Cells();
    const std::uint8_t* const marks = memory.Marks();
    // The first instruction is never stopped at; without stops it needs no
    // closer look either.
    bool first = stops != nullptr;
    while (ran < budget) {
        // The common case: nothing pending, not halted, no stop asked for, no
        // trace, no interrupt shadow. Only the services and the instructions
        // that can change that (Exec::Check: POPF, IRET, IN, OUT, MOV SS,
        // POP SS) leave the inner loop to look again; between the others,
        // one test for a trap or breakpoint at CS:IP.
        if (!(first | (pendingCount_ != 0) | halted_ | stopRequested_ | interruptShadow_ |
              ((regs.flags & flag::TF) != 0))) {
            // Only the last instruction of this loop can leave a string
            // instruction unfinished (it ran to the budget).
            Exec result = Exec::Ran;
            stringContinues_ = false;
            while (ran < budget) {
                const std::uint16_t ip = regs.ip;
                const std::uint32_t base = static_cast<std::uint32_t>(regs.cs) << 4;
                const std::uint32_t at = (base + ip) & Memory::kMask;
                if (marks[at]) {
                    // A trap address that is not one of this Run's
                    // breakpoints: the host's service runs here as on the
                    // closer look, and Run looks again after it.
                    if (at - kTrapBase >= 256 || (stops && stops->Contains(at))) break;
                    SyncFlags();
                    host_.Trap(static_cast<std::uint8_t>(at - kTrapBase), *this);
                    ++ran;
                    result = Exec::Check;
                    break;
                }
                x.Begin(ip, base);
                result = x.Execute(budget - ran, u8(cells[at]), ran);
                ++ran;
                if (result != Exec::Ran) break;
            }
            if (result == Exec::Halted) return finish(stopRequested_ ? StopReason::Stopped : StopReason::Halted);
            if (result == Exec::Check || ran >= budget) continue;
            // A breakpoint or a trap address the closer look takes: below.
        }
        if (stopRequested_) return finish(StopReason::Stopped);
        if (pendingCount_) EnterPendingInterrupt();
        if (halted_) return finish(StopReason::Halted);
        if (stops && !first && !stringContinues_ && stops->Contains(Memory::Physical(regs.cs, regs.ip)))
            return finish(StopReason::Breakpoint);
        first = false;
        const bool traced = (regs.flags & flag::TF) != 0;
        const std::uint64_t left = budget - ran;
        const std::uint32_t limit = traced ? 1 : (left > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(left));
        const Exec result = ExecuteOne(limit);
        ran += lastIterations_;
        if (traced && result != Exec::Trapped && (regs.flags & flag::TF) && !interruptShadow_) Interrupt(1);
        if (stopRequested_) return finish(StopReason::Stopped);
        if (result == Exec::Halted) return finish(StopReason::Halted);
    }
    return finish(stopRequested_ ? StopReason::Stopped : StopReason::Budget);
}

// Interrupt entry and return move the three words of the frame at once
// where they lie in one piece of plain memory (no wrap of SP or of the
// megabyte, no ROM or watched byte among them), and word by word otherwise.
void Cpu::Interrupt(std::uint8_t n) {
    SyncFlags();
    const std::uint16_t flags = regs.flags;
    regs.flags &= u16(~(flag::IF | flag::TF));
    const std::uint32_t frame = Memory::Physical(regs.ss, u16(regs.sp - 6u));
    if (regs.sp >= 6 && memory.Plain(frame, 6)) {
        std::uint8_t* at = memory.Raw() + frame;
        at[0] = u8(regs.ip);
        at[1] = u8(regs.ip >> 8);
        at[2] = u8(regs.cs);
        at[3] = u8(regs.cs >> 8);
        at[4] = u8(flags);
        at[5] = u8(flags >> 8);
        regs.sp = u16(regs.sp - 6u);
    } else {
        Push(flags);
        Push(regs.cs);
        Push(regs.ip);
    }
    // The vector at 0000:4n lies in the first KB: no wrap.
    const std::uint8_t* vector = memory.Raw() + n * 4u;
    regs.ip = u16(vector[0] | (vector[1] << 8));
    regs.cs = u16(vector[2] | (vector[3] << 8));
    halted_ = false;
    stringContinues_ = false;
}

void Cpu::RequestInterrupt(std::uint8_t n) {
    std::uint64_t bit = std::uint64_t{1} << (n & 63);
    std::uint64_t& word = pending_[n >> 6];
    if (!(word & bit)) {
        word |= bit;
        ++pendingCount_;
    }
}

void Cpu::ClearInterruptRequests() {
    pending_.fill(0);
    pendingCount_ = 0;
}

void Cpu::ReturnFromInterrupt() {
    const std::uint32_t frame = Memory::Physical(regs.ss, regs.sp);
    if (regs.sp <= 0xFFFA && frame + 6 <= Memory::kSize) {
        const std::uint8_t* at = memory.Raw() + frame;
        regs.ip = u16(at[0] | (at[1] << 8));
        regs.cs = u16(at[2] | (at[3] << 8));
        regs.SetFlags(u16(at[4] | (at[5] << 8)));
        regs.sp = u16(regs.sp + 6u);
    } else {
        regs.ip = Pop();
        regs.cs = Pop();
        regs.SetFlags(Pop());
    }
    lazy_.kind = Pending::None;
}

void Cpu::ReturnFromInterruptKeepFlags() {
    regs.ip = Pop();
    regs.cs = Pop();
    regs.sp = static_cast<std::uint16_t>(regs.sp + 2u);
}

void Cpu::Push(std::uint16_t value) {
    regs.sp = static_cast<std::uint16_t>(regs.sp - 2u);
    memory.Write16(regs.ss, regs.sp, value);
}

std::uint16_t Cpu::Pop() {
    std::uint16_t v = memory.Read16(regs.ss, regs.sp);
    regs.sp = static_cast<std::uint16_t>(regs.sp + 2u);
    return v;
}

void Cpu::Reset(std::uint16_t cs, std::uint16_t ip) {
    regs = Registers{};
    lazy_ = PendingFlags{};
    regs.cs = cs;
    regs.ip = ip;
    halted_ = false;
    stopRequested_ = false;
    interruptShadow_ = false;
    stringContinues_ = false;
    ClearInterruptRequests();
}
