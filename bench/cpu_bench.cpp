// Instructions per second of our 8086, free-running and with breakpoints
// set but not hit, beside libx86emu on the same loop in the same run (when
// it is installed). It measures and reports; it asserts nothing.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "machine/cpu.h"

#ifdef COURSE_HAVE_X86EMU
#include <x86emu.h>
#endif

namespace {

// A loop that keeps to registers and memory: ADD, INC, a store, a load, a
// conditional jump and LOOP, round and round.
//   0100  B9 00 00     MOV  CX,0000
//   0103  01 D8        ADD  AX,BX
//   0105  43           INC  BX
//   0106  89 07        MOV  [BX],AX
//   0108  8B 37        MOV  SI,[BX]
//   010A  75 00        JNZ  010C
//   010C  E2 F5        LOOP 0103
//   010E  EB F0        JMP  0100
const std::vector<std::uint8_t> kLoop = {0xB9, 0x00, 0x00, 0x01, 0xD8, 0x43, 0x89, 0x07,
                                         0x8B, 0x37, 0x75, 0x00, 0xE2, 0xF5, 0xEB, 0xF0};

struct NoHost : CpuHost {
    std::uint8_t In(std::uint16_t) override { return 0xFF; }
    void Out(std::uint16_t, std::uint8_t) override {}
    void Trap(std::uint8_t, Cpu& cpu) override { cpu.ReturnFromInterrupt(); }
};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double OursPerSecond(std::uint64_t count, const Breakpoints* stops) {
    Memory memory;
    NoHost host;
    Cpu cpu(memory, host);
    cpu.regs.cs = cpu.regs.ds = cpu.regs.ss = cpu.regs.es = 0x1000;
    cpu.regs.ip = 0x0100;
    cpu.regs.sp = 0xFFFE;
    for (std::size_t i = 0; i < kLoop.size(); ++i) memory.Write8(0x1000, static_cast<std::uint16_t>(0x100 + i), kLoop[i]);
    auto start = std::chrono::steady_clock::now();
    std::uint64_t ran = cpu.Run(count, stops);
    return static_cast<double>(ran) / Seconds(start);
}

#ifdef COURSE_HAVE_X86EMU
double TheirsPerSecond(std::uint64_t count) {
    x86emu_t* emu = x86emu_new(X86EMU_PERM_RWX, X86EMU_PERM_RW);
    for (std::size_t i = 0; i < kLoop.size(); ++i) x86emu_write_byte_noperm(emu, static_cast<unsigned>(0x10100 + i), kLoop[i]);
    x86emu_set_seg_register(emu, emu->x86.R_CS_SEL, 0x1000);
    x86emu_set_seg_register(emu, emu->x86.R_DS_SEL, 0x1000);
    x86emu_set_seg_register(emu, emu->x86.R_SS_SEL, 0x1000);
    x86emu_set_seg_register(emu, emu->x86.R_ES_SEL, 0x1000);
    emu->x86.R_IP = 0x0100;
    emu->x86.R_SP = 0xFFFE;
    emu->max_instr = count;
    auto start = std::chrono::steady_clock::now();
    x86emu_run(emu, X86EMU_RUN_MAX_INSTR);
    double seconds = Seconds(start);
    double ran = static_cast<double>(emu->x86.R_TSC);
    x86emu_done(emu);
    return ran / seconds;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t count = 200'000'000;
    if (argc > 1) count = std::strtoull(argv[1], nullptr, 10);
    // The best of three runs of each, interleaved, so both see the same machine.
    double free = 0, stopped = 0, theirs = 0;
    Breakpoints stops;
    for (unsigned off = 0x0200; off <= 0x0500; off += 0x100) stops.Add(0x1000, static_cast<std::uint16_t>(off));
    for (int round = 0; round < 3; ++round) {
        double f = OursPerSecond(count, nullptr);
        double s = OursPerSecond(count, &stops);
        if (f > free) free = f;
        if (s > stopped) stopped = s;
#ifdef COURSE_HAVE_X86EMU
        double t = TheirsPerSecond(count / 4);
        if (t > theirs) theirs = t;
#endif
    }
    std::printf("cpu: %.1f M instructions/s free-running\n", free / 1e6);
    std::printf("cpu: %.1f M instructions/s with 4 breakpoints set\n", stopped / 1e6);
    if (theirs > 0) {
        std::printf("libx86emu: %.1f M instructions/s on the same loop\n", theirs / 1e6);
        std::printf("ratio: %.2f free-running, %.2f with breakpoints\n", free / theirs, stopped / theirs);
    } else {
        std::printf("libx86emu: not installed, no comparison\n");
    }
    return 0;
}
