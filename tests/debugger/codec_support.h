// Helpers shared by the disassembler and assembler tests: bytes in memory,
// hexadecimal strings, and whole listings.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "debugger/assembler.h"
#include "debugger/disassembler.h"
#include "machine/cpu.h"

namespace codec_test {

inline std::vector<std::uint8_t> FromHex(std::string_view hex) {
    std::vector<std::uint8_t> out;
    auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(digit(hex[i]) * 16 + digit(hex[i + 1])));
    return out;
}

inline std::string ToHex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// One memory for a whole test program: 1 MB is too much to make per case.
inline Memory& SharedMemory() {
    static auto* memory = new Memory();
    return *memory;
}

inline void Put(std::uint16_t segment, std::uint16_t offset, const std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
        SharedMemory().Write8(segment, static_cast<std::uint16_t>(offset + i), bytes[i]);
}

// U of the bytes at segment:offset, with what follows them in memory cleared.
inline Disassembly DisassembleBytes(const std::vector<std::uint8_t>& bytes, std::uint16_t offset = 0x0100,
                                    std::uint16_t segment = 0x1149) {
    std::vector<std::uint8_t> padded = bytes;
    padded.resize(bytes.size() + 8, 0x90);
    Put(segment, offset, padded);
    return Disassemble(SharedMemory(), segment, offset);
}

}  // namespace codec_test
