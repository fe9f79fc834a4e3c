// The 8086's speed on three real programs run to their end (a sieve, a
// bitwise CRC-32, a mix of arithmetic, memory and repeated string work;
// their sources are in bench/programs/), free-running and with five
// breakpoints set that are never reached, beside libx86emu on the same
// programs in the same run (both must leave the same memory) and beside
// DOSBox's interpreting core where DOSBox is installed (its own start-up,
// timed on an empty program, subtracted). No program writes over its own
// code. Each figure is the median of several rounds. It measures and
// reports; it asserts nothing.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machine/cpu.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#ifdef COURSE_HAVE_X86EMU
#include <x86emu.h>
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

// nasm's bytes of bench/programs/NAME.asm. Each starts with a JMP over the
// word of its rounds (at 0102) and ends with INT 20h.
const Bytes kSieve = {
    0xeb, 0x02, 0x01, 0x00, 0x8b, 0x2e, 0x02, 0x01, 0xfc, 0xbf, 0x00, 0x40, 0xb9, 0xff, 0x1f, 0xb0, 0x01, 0xf3, 0xaa,
    0x31, 0xdb, 0x31, 0xd2, 0x80, 0xbf, 0x00, 0x40, 0x00, 0x74, 0x1b, 0x89, 0xd8, 0x01, 0xc0, 0x83, 0xc0, 0x03, 0x89,
    0xde, 0x01, 0xc6, 0x81, 0xfe, 0xff, 0x1f, 0x73, 0x09, 0xc6, 0x84, 0x00, 0x40, 0x00, 0x01, 0xc6, 0xeb, 0xf1, 0x42,
    0x43, 0x81, 0xfb, 0xff, 0x1f, 0x72, 0xd7, 0x89, 0x16, 0x00, 0x30, 0x4d, 0x75, 0xc1, 0xcd, 0x20};
const Bytes kCrc = {
    0xeb, 0x02, 0x01, 0x00, 0x8b, 0x2e, 0x02, 0x01, 0xfc, 0xbf, 0x00, 0x40, 0xb9, 0x00, 0x08, 0xb0, 0x11,
    0xaa, 0x88, 0xc4, 0xd0, 0xe0, 0xd0, 0xe0, 0x00, 0xe0, 0xfe, 0xc0, 0xe2, 0xf3, 0xb8, 0xff, 0xff, 0x89,
    0xc2, 0xbe, 0x00, 0x40, 0xb9, 0x00, 0x08, 0x32, 0x04, 0x46, 0xb3, 0x08, 0xd1, 0xea, 0xd1, 0xd8, 0x73,
    0x07, 0x81, 0xf2, 0xb8, 0xed, 0x35, 0x20, 0x83, 0xfe, 0xcb, 0x75, 0xef, 0xe2, 0xe8, 0xf7, 0xd0, 0xf7,
    0xd2, 0xa3, 0x00, 0x30, 0x89, 0x16, 0x02, 0x30, 0x4d, 0x75, 0xcf, 0xcd, 0x20};
const Bytes kMix = {
    0xeb, 0x02, 0x01, 0x00, 0x8b, 0x2e, 0x02, 0x01, 0xfc, 0xbf, 0x00, 0x40, 0xb9, 0x00, 0x08, 0xb0, 0x03, 0xaa,
    0x88, 0xc4, 0xd0, 0xe0, 0x00, 0xe0, 0x04, 0x07, 0xe2, 0xf5, 0xbe, 0x00, 0x40, 0xbf, 0x00, 0x50, 0xb9, 0x00,
    0x04, 0xf3, 0xa5, 0xbf, 0x00, 0x60, 0xb9, 0x00, 0x02, 0x89, 0xe8, 0xf3, 0xab, 0xbe, 0x00, 0x40, 0xbf, 0x00,
    0x50, 0xb9, 0x00, 0x08, 0xf3, 0xa6, 0x89, 0x0e, 0x08, 0x30, 0xbe, 0x00, 0x40, 0xb9, 0x00, 0x04, 0x31, 0xdb,
    0x31, 0xd2, 0xad, 0x01, 0xc3, 0x83, 0xd2, 0x00, 0x31, 0xd8, 0xd1, 0xc0, 0x89, 0x84, 0xfe, 0x2f, 0x25, 0x0f,
    0x0f, 0x09, 0xc3, 0x29, 0xcb, 0xe2, 0xe9, 0x89, 0x1e, 0x00, 0x30, 0x89, 0x16, 0x02, 0x30, 0x89, 0xd8, 0xb9,
    0x07, 0x00, 0xf7, 0xe1, 0xa3, 0x04, 0x30, 0x89, 0x16, 0x06, 0x30, 0x01, 0x06, 0x00, 0x40, 0x31, 0x2e, 0x02,
    0x40, 0x4d, 0x75, 0x9a, 0xcd, 0x20};

struct Program {
    const char* name;
    const Bytes* code;
    std::uint16_t rounds;  // about 100 million instructions
};
const Program kPrograms[] = {{"sieve", &kSieve, 700}, {"crc32", &kCrc, 1000}, {"mix", &kMix, 8000}};

constexpr std::uint16_t kSeg = 0x1000;
// INT 20h ends a program here: vector 20h points at a HLT at 0000:0500.
constexpr std::uint32_t kEndAt = 0x0500;
// The program's segment, below its stack, is what both engines must agree on.
constexpr std::uint32_t kCompareFrom = kSeg * 16u, kCompareBytes = 0xF000;

Bytes WithRounds(const Program& p, std::uint16_t rounds) {
    Bytes code = *p.code;
    code[2] = static_cast<std::uint8_t>(rounds);
    code[3] = static_cast<std::uint8_t>(rounds >> 8);
    return code;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double SecondsSince(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct NoHost : CpuHost {
    std::uint8_t In(std::uint16_t) override { return 0xFF; }
    void Out(std::uint16_t, std::uint8_t) override {}
    void Trap(std::uint8_t, Cpu& cpu) override { cpu.ReturnFromInterrupt(); }
};

struct Outcome {
    double seconds = 0;
    std::uint64_t instructions = 0;
    Bytes memory;
};

Outcome RunOurs(const Bytes& code, const Breakpoints* stops) {
    Memory memory;
    NoHost host;
    Cpu cpu(memory, host);
    memory.Write16(0, 0x20 * 4, static_cast<std::uint16_t>(kEndAt));
    memory.Write16(0, 0x20 * 4 + 2, 0);
    memory.WritePhysical(kEndAt, 0xF4);
    for (std::size_t i = 0; i < code.size(); ++i) memory.Write8(kSeg, static_cast<std::uint16_t>(0x100 + i), code[i]);
    cpu.regs.cs = cpu.regs.ds = cpu.regs.ss = cpu.regs.es = kSeg;
    cpu.regs.ip = 0x0100;
    cpu.regs.sp = 0xFFFE;
    Outcome out;
    auto start = std::chrono::steady_clock::now();
    while (!cpu.Halted()) cpu.Run(UINT64_MAX, stops);
    out.seconds = SecondsSince(start);
    out.instructions = cpu.InstructionCount();
    out.memory.assign(memory.Raw() + kCompareFrom, memory.Raw() + kCompareFrom + kCompareBytes);
    return out;
}

#ifdef COURSE_HAVE_X86EMU
Outcome RunTheirs(const Bytes& code) {
    x86emu_t* emu = x86emu_new(X86EMU_PERM_RWX, X86EMU_PERM_RW);
    x86emu_write_word(emu, 0x20 * 4, kEndAt);
    x86emu_write_word(emu, 0x20 * 4 + 2, 0);
    x86emu_write_byte_noperm(emu, kEndAt, 0xF4);
    for (std::size_t i = 0; i < code.size(); ++i)
        x86emu_write_byte_noperm(emu, static_cast<unsigned>(kSeg * 16u + 0x100 + i), code[i]);
    x86emu_set_seg_register(emu, emu->x86.R_CS_SEL, kSeg);
    x86emu_set_seg_register(emu, emu->x86.R_DS_SEL, kSeg);
    x86emu_set_seg_register(emu, emu->x86.R_SS_SEL, kSeg);
    x86emu_set_seg_register(emu, emu->x86.R_ES_SEL, kSeg);
    emu->x86.R_IP = 0x0100;
    emu->x86.R_SP = 0xFFFE;
    Outcome out;
    auto start = std::chrono::steady_clock::now();
    x86emu_run(emu, 0);  // to the HLT
    out.seconds = SecondsSince(start);
    out.instructions = emu->x86.R_TSC;
    for (std::uint32_t i = 0; i < kCompareBytes; ++i)
        out.memory.push_back(static_cast<std::uint8_t>(x86emu_read_byte_noperm(emu, kCompareFrom + i)));
    x86emu_done(emu);
    return out;
}
#endif

#ifdef COURSE_DOSBOX
namespace fs = std::filesystem;

// One DOSBox run of NAME.COM from a folder as drive C:, no display, no sound;
// its interpreting core with more cycles asked for than it can give, so it
// runs flat out.
double DosBoxSeconds(const fs::path& folder, const std::string& name) {
    std::string dir = folder.string();
    std::string command = "cd '" + dir + "' && HOME='" + dir +
                          "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 300 " COURSE_DOSBOX
                          " -conf dosbox.conf -c 'mount c \"" + dir + "\"' -c 'c:' -c '" + name +
                          "' -c 'exit' </dev/null >dosbox.log 2>&1";
    auto start = std::chrono::steady_clock::now();
    int status = std::system(command.c_str());
    double seconds = SecondsSince(start);
    return status == 0 ? seconds : -1;
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
#endif

}  // namespace

int main(int argc, char** argv) {
    // A scale for the rounds of every program (1 = about 100 million
    // instructions each), and the rounds of each measurement; with a
    // program's name, only that one, and only ours (the web tests compare
    // this build with the one for node, web/CMakeLists.txt).
    double scale = argc > 1 ? std::strtod(argv[1], nullptr) : 1.0;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const char* only = argc > 3 ? argv[3] : nullptr;
    if (!(scale > 0)) scale = 1.0;
    if (rounds < 1) rounds = 1;

    Breakpoints stops;  // five addresses the programs never reach
    for (std::uint16_t off = 0x0200; off <= 0x0600; off += 0x100) stops.Add(kSeg, off);

#ifdef COURSE_DOSBOX
    fs::path folder = fs::temp_directory_path() / "cpu_bench_XXXXXX";
    std::string name = folder.string();
    bool haveDosBox = mkdtemp(name.data()) != nullptr;
    folder = name;
    if (haveDosBox) {
        std::ofstream config(folder / "dosbox.conf");
        config << "[cpu]\ncore=normal\ncycles=fixed 1000000\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n"
                  "[sblaster]\nsbtype=none\n[gus]\ngus=false\n[dos]\nxms=false\nems=false\numb=false\n";
        WriteFile(folder / "EMPTY.COM", {0xCD, 0x20});
    }
#endif

    std::printf("The 8086 on programs run to their end, median of %d rounds (seconds; M instructions/s)\n", rounds);
    std::printf("%-7s %8s %9s %8s %8s %9s %8s %8s %8s %8s\n", "program", "Minstr", "ours", "ours Mi/s", "5 bps",
                "x86emu", "x ours", "dosbox", "x ours", "memory");
    for (const Program& p : kPrograms) {
        if (only && std::strcmp(only, p.name) != 0) continue;
        auto n = static_cast<std::uint16_t>(std::clamp(p.rounds * scale, 1.0, 65535.0));
        Bytes code = WithRounds(p, n);
        std::vector<double> ours, withStops, theirs, dosbox;
        std::uint64_t instructions = 0;
        bool same = true, compared = false;
#ifdef COURSE_DOSBOX
        std::string com = std::string(p.name) + ".COM";
        if (haveDosBox) WriteFile(folder / com, code);
#endif
        for (int round = 0; round < rounds; ++round) {
            Outcome a = RunOurs(code, nullptr);
            Outcome b = RunOurs(code, &stops);
            ours.push_back(a.seconds);
            withStops.push_back(b.seconds);
            instructions = a.instructions;
            same = same && a.memory == b.memory;
#ifdef __EMSCRIPTEN__
            // The page has its turn between two runs, as pc gives it one
            // between two slices: so the build for node has a wait to
            // unwind for, as pc's has.
            emscripten_sleep(0);
#endif
            if (only) continue;
#ifdef COURSE_HAVE_X86EMU
            Outcome c = RunTheirs(code);
            theirs.push_back(c.seconds);
            same = same && a.memory == c.memory;
            compared = true;
#endif
#ifdef COURSE_DOSBOX
            if (haveDosBox) {
                double run = DosBoxSeconds(folder, com);
                double empty = DosBoxSeconds(folder, "EMPTY.COM");
                if (run > 0 && empty > 0) dosbox.push_back(std::max(run - empty, 1e-6));
            }
#endif
        }
        double mine = Median(ours);
        double mips = static_cast<double>(instructions) / mine / 1e6;
        std::printf("%-7s %8.1f %9.3f %9.1f %8.3f", p.name, static_cast<double>(instructions) / 1e6, mine, mips,
                    Median(withStops));
        if (!theirs.empty()) std::printf(" %9.3f %8.2f", Median(theirs), Median(theirs) / mine);
        else std::printf(" %9s %8s", "-", "-");
        if (!dosbox.empty()) std::printf(" %8.3f %8.2f", Median(dosbox), Median(dosbox) / mine);
        else std::printf(" %8s %8s", "-", "-");
        std::printf(" %8s\n", !compared ? (same ? "-" : "DIFFERS") : same ? "same" : "DIFFERS");
    }
    std::printf("(x ours: the other's time over ours; 5 bps: ours with five breakpoints set, never reached)\n");
#ifdef COURSE_DOSBOX
    if (haveDosBox) {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
#endif
    return 0;
}
