// Any registers, code and memory for the 8086: the first 28 bytes are the
// registers and flags, the next two a budget, the rest code at CS:IP that is
// also copied around memory (the vector table, the stack, the data). The
// CPU runs by Run and by Step under the budget and must never crash, never
// run past its budget, and keep the flags' fixed bits.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/cpu.h"
#include "machine/opcodes.h"

namespace {

struct FuzzHost : CpuHost {
    std::uint8_t seed = 0;
    unsigned traps = 0;
    std::uint8_t In(std::uint16_t port) override { return static_cast<std::uint8_t>(port ^ seed); }
    void Out(std::uint16_t, std::uint8_t value) override { seed = static_cast<std::uint8_t>(seed + value); }
    void Trap(std::uint8_t number, Cpu& cpu) override {
        ++traps;
        if (number & 1) cpu.ReturnFromInterruptKeepFlags();
        else cpu.ReturnFromInterrupt();
        if (number == 0x20) cpu.Stop();
    }
};

#define Check(ok) ((ok) ? void(0) : Fail(__LINE__))
[[noreturn]] void Fail(int line) {
    std::fprintf(stderr, "cpu_fuzz.cpp:%d: a check failed\n", line);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Memory memory;
    std::memset(memory.Raw(), 0, Memory::kSize);
    FuzzHost host;
    Cpu cpu(memory, host);
    constexpr std::size_t kHeader = 30;
    std::uint8_t header[kHeader] = {};
    std::memcpy(header, data, size < kHeader ? size : kHeader);
    auto word = [&](std::size_t i) { return static_cast<std::uint16_t>(header[2 * i] | (header[2 * i + 1] << 8)); };
    Registers& r = cpu.regs;
    r.ax = word(0); r.bx = word(1); r.cx = word(2); r.dx = word(3);
    r.sp = word(4); r.bp = word(5); r.si = word(6); r.di = word(7);
    r.cs = word(8); r.ds = word(9); r.es = word(10); r.ss = word(11);
    r.ip = word(12);
    r.SetFlags(word(13));
    const std::uint64_t budget = word(14) % 4096;
    host.seed = header[0];
    const std::uint8_t* code = size > kHeader ? data + kHeader : nullptr;
    const std::size_t codeSize = size > kHeader ? size - kHeader : 0;
    for (std::size_t i = 0; i < codeSize; ++i) {
        memory.Write8(r.cs, static_cast<std::uint16_t>(r.ip + i), code[i]);
        memory.WritePhysical(static_cast<std::uint32_t>(i * 7919u), code[i]);  // vectors and beyond
    }
    // Half the vectors lead to the host's services.
    for (unsigned n = 0; n < 256; n += 2)
        memory.Write16(0, static_cast<std::uint16_t>(n * 4), static_cast<std::uint16_t>(kTrapOffset + n)),
            memory.Write16(0, static_cast<std::uint16_t>(n * 4 + 2), kTrapSegment);

    DecodedInstruction d = DecodeInstruction(memory, r.cs, r.ip);
    Check(d.length >= 1 && d.length <= kMaxPrefixes + 6);

    Breakpoints stops;
    stops.Add(r.cs, static_cast<std::uint16_t>(r.ip + (header[1] & 15)));
    std::uint64_t before = cpu.InstructionCount();
    std::uint64_t ran = cpu.Run(budget, &stops);
    Check(ran <= budget);
    Check(cpu.InstructionCount() - before == ran);
    Check((r.flags & 0xF02A) == 0xF002);
    if (header[2] & 1) cpu.RequestInterrupt(header[3]);
    for (int i = 0; i < 64; ++i) {
        std::uint64_t count = cpu.InstructionCount();
        StepResult result = cpu.Step();
        Check(cpu.InstructionCount() - count <= 1);
        if (result == StepResult::Halted) break;
    }
    Check((r.flags & 0xF02A) == 0xF002);
    return 0;
}
