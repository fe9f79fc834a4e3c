// A small machine for CPU tests: memory, a host that records ports and
// traps, and states written as text ("AX=1234 +CF [0200]=12,34") so a table
// row reads as the state in, the bytes, and the state out.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "machine/cpu.h"

struct TestMachine : CpuHost {
    Memory memory;
    Cpu cpu{memory, *this};
    std::map<std::uint16_t, std::uint8_t> inputs;
    std::vector<std::pair<std::uint16_t, std::uint8_t>> outputs;
    std::vector<std::uint8_t> traps;
    bool stopOnTrap = false;

    TestMachine() {
        Registers& r = cpu.regs;
        r.cs = r.ds = r.es = r.ss = 0x1000;
        r.sp = 0xFFFE;
        r.ip = 0x0100;
    }

    std::uint8_t In(std::uint16_t port) override {
        auto it = inputs.find(port);
        return it == inputs.end() ? 0xFF : it->second;
    }
    void Out(std::uint16_t port, std::uint8_t value) override { outputs.emplace_back(port, value); }
    void Trap(std::uint8_t number, Cpu& c) override {
        traps.push_back(number);
        c.ReturnFromInterrupt();
        if (stopOnTrap) c.Stop();
    }

    // Bytes at CS:IP (wrapping inside the code segment).
    void Load(const std::vector<std::uint8_t>& code) { LoadAt(cpu.regs.cs, cpu.regs.ip, code); }
    void LoadAt(std::uint16_t seg, std::uint16_t off, const std::vector<std::uint8_t>& code) {
        for (std::size_t i = 0; i < code.size(); ++i)
            memory.Write8(seg, static_cast<std::uint16_t>(off + i), code[i]);
    }
    // Vector n -> seg:off.
    void SetVector(std::uint8_t n, std::uint16_t seg, std::uint16_t off) {
        memory.Write16(0, static_cast<std::uint16_t>(n * 4), off);
        memory.Write16(0, static_cast<std::uint16_t>(n * 4 + 2), seg);
    }
};

inline std::vector<std::uint8_t> HexBytes(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    std::istringstream in(text);
    std::string word;
    while (in >> word) bytes.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
    return bytes;
}

inline std::uint16_t FlagBit(const std::string& name) {
    static const std::map<std::string, std::uint16_t> bits = {
        {"CF", flag::CF}, {"PF", flag::PF}, {"AF", flag::AF}, {"ZF", flag::ZF}, {"SF", flag::SF},
        {"TF", flag::TF}, {"IF", flag::IF}, {"DF", flag::DF}, {"OF", flag::OF}};
    auto it = bits.find(name);
    if (it == bits.end()) ADD_FAILURE() << "no flag " << name;
    return it == bits.end() ? 0 : it->second;
}

// A register by name: word registers, IP and F (the flags); byte registers
// through `byte`.
inline std::uint16_t* WordByName(Registers& r, const std::string& name) {
    static const char* const words[] = {"AX", "CX", "DX", "BX", "SP", "BP", "SI", "DI"};
    for (unsigned i = 0; i < 8; ++i)
        if (name == words[i]) return &r.Word(i);
    static const char* const segs[] = {"ES", "CS", "SS", "DS"};
    for (unsigned i = 0; i < 4; ++i)
        if (name == segs[i]) return &r.Segment(i);
    if (name == "IP") return &r.ip;
    if (name == "F") return &r.flags;
    return nullptr;
}
inline int ByteByName(const std::string& name) {
    static const char* const bytes[] = {"AL", "CL", "DL", "BL", "AH", "CH", "DH", "BH"};
    for (int i = 0; i < 8; ++i)
        if (name == bytes[i]) return i;
    return -1;
}

// "[0200]" (DS) or "[2000:0010]" -> segment and offset.
inline std::pair<std::uint16_t, std::uint16_t> MemoryPlace(const Registers& r, const std::string& inside) {
    auto colon = inside.find(':');
    if (colon == std::string::npos) return {r.ds, static_cast<std::uint16_t>(std::stoul(inside, nullptr, 16))};
    return {static_cast<std::uint16_t>(std::stoul(inside.substr(0, colon), nullptr, 16)),
            static_cast<std::uint16_t>(std::stoul(inside.substr(colon + 1), nullptr, 16))};
}

inline std::vector<std::uint8_t> ByteList(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) bytes.push_back(static_cast<std::uint8_t>(std::stoul(item, nullptr, 16)));
    return bytes;
}

// Sets registers, flags (+CF sets, -CF clears) and memory.
inline void ApplyState(TestMachine& m, const std::string& state) {
    std::istringstream in(state);
    std::string token;
    Registers& r = m.cpu.regs;
    while (in >> token) {
        if (token[0] == '+' || token[0] == '-') {
            r.SetFlag(FlagBit(token.substr(1)), token[0] == '+');
            continue;
        }
        auto eq = token.find('=');
        ASSERT_NE(eq, std::string::npos) << token;
        std::string name = token.substr(0, eq), value = token.substr(eq + 1);
        if (name[0] == '[') {
            auto [seg, off] = MemoryPlace(r, name.substr(1, name.size() - 2));
            m.LoadAt(seg, off, ByteList(value));
        } else if (std::uint16_t* w = WordByName(r, name)) {
            *w = static_cast<std::uint16_t>(std::stoul(value, nullptr, 16));
        } else if (int b = ByteByName(name); b >= 0) {
            r.SetByte(static_cast<unsigned>(b), static_cast<std::uint8_t>(std::stoul(value, nullptr, 16)));
        } else {
            ADD_FAILURE() << "no register " << name;
        }
    }
}

// Checks what the state names; everything it does not name is not checked.
inline void ExpectState(TestMachine& m, const std::string& state) {
    std::istringstream in(state);
    std::string token;
    Registers& r = m.cpu.regs;
    while (in >> token) {
        if (token[0] == '+' || token[0] == '-') {
            EXPECT_EQ(r.Flag(FlagBit(token.substr(1))), token[0] == '+') << token;
            continue;
        }
        auto eq = token.find('=');
        ASSERT_NE(eq, std::string::npos) << token;
        std::string name = token.substr(0, eq), value = token.substr(eq + 1);
        if (name[0] == '[') {
            auto [seg, off] = MemoryPlace(r, name.substr(1, name.size() - 2));
            std::vector<std::uint8_t> want = ByteList(value);
            for (std::size_t i = 0; i < want.size(); ++i)
                EXPECT_EQ(m.memory.Read8(seg, static_cast<std::uint16_t>(off + i)), want[i]) << token << " byte " << i;
        } else if (std::uint16_t* w = WordByName(r, name)) {
            EXPECT_EQ(*w, std::stoul(value, nullptr, 16)) << token;
        } else if (int b = ByteByName(name); b >= 0) {
            EXPECT_EQ(r.Byte(static_cast<unsigned>(b)), std::stoul(value, nullptr, 16)) << token;
        } else {
            ADD_FAILURE() << "no register " << name;
        }
    }
}

struct CpuCase {
    const char* before;  // state in
    const char* code;    // bytes at CS:IP (1000:0100)
    const char* after;   // state out
    int steps = 1;
};

inline void RunCases(const std::vector<CpuCase>& cases) {
    for (const CpuCase& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " | " + c.before);
        TestMachine m;
        ApplyState(m, c.before);
        m.Load(HexBytes(c.code));
        for (int i = 0; i < c.steps; ++i) m.cpu.Step();
        ExpectState(m, c.after);
    }
}
