// The course disk's files as the debugger finds them in memory: a file read
// from the build, loaded behind a program prefix the way DOS loads it for the
// debugger (a relocatable program's load image with its fix-ups applied at
// the load segment, any other file as it is), and searched as S searches.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace dos {

using Bytes = std::vector<std::uint8_t>;

inline Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline unsigned Word(const Bytes& bytes, std::size_t at) {
    return static_cast<unsigned>(bytes.at(at) | bytes.at(at + 1) << 8);
}

// The header of a relocatable program ("MZ"), the fields DOS loads it by.
struct Header {
    unsigned headerSize = 0;  // bytes
    unsigned loadSize = 0;    // header and load image: what DOS reads of the file
    unsigned minAlloc = 0;    // paragraphs
    unsigned ss = 0, sp = 0, cs = 0, ip = 0;
    std::vector<unsigned> fixUps;  // offsets into the load image of segment words
    unsigned imageSize() const { return loadSize - headerSize; }
};

inline std::optional<Header> ReadHeader(const Bytes& file) {
    if (file.size() < 0x1C || file[0] != 'M' || file[1] != 'Z') return std::nullopt;
    Header h;
    unsigned lastPage = Word(file, 2), pages = Word(file, 4);
    h.loadSize = pages * 512 - (lastPage ? 512 - lastPage : 0);
    h.headerSize = Word(file, 8) * 16;
    h.minAlloc = Word(file, 0x0A);
    h.ss = Word(file, 0x0E);
    h.sp = Word(file, 0x10);
    h.ip = Word(file, 0x14);
    h.cs = Word(file, 0x16);
    unsigned table = Word(file, 0x18);
    for (unsigned i = 0; i < Word(file, 6); ++i) {
        h.fixUps.push_back(Word(file, table + 4 * i + 2) * 16 + Word(file, table + 4 * i));
    }
    return h;
}

// Memory from a program prefix on, after a load: the prefix, then the
// program, then zeros (memory the program is given but DOS does not fill).
class Memory {
public:
    unsigned prefixSegment = 0;    // DS and ES as the debugger leaves them
    unsigned cs = 0, ip = 0;       // where U starts
    unsigned loadedSize = 0;       // bytes loaded at prefixSegment:0100

    std::uint8_t At(unsigned segment, unsigned offset) const {
        long at = (static_cast<long>(segment) - static_cast<long>(prefixSegment)) * 16 + offset;
        if (at < 0) throw std::out_of_range("below the program prefix");
        return static_cast<std::size_t>(at) < bytes.size() ? bytes[static_cast<std::size_t>(at)] : 0;
    }

    // S start L length byte, in the prefix's segment: the offsets it lists.
    std::vector<unsigned> Search(unsigned start, unsigned length, std::uint8_t byte) const {
        std::vector<unsigned> hits;
        for (unsigned offset = start; offset < start + length; ++offset) {
            if (At(prefixSegment, offset) == byte) hits.push_back(offset);
        }
        return hits;
    }

    Bytes bytes;  // from prefixSegment:0000
};

// The program prefix as DOS builds it for a program the debugger loads with
// no command line: INT 20 at 0000, the top of memory, the far call into DOS,
// the debugger's own handlers and segment (0A2B here) as the exit, break and
// critical-error vectors and as the parent, the handle table with handles
// 0 to 4 open, the environment's segment, two empty FCBs and an empty command
// line.
inline Bytes ProgramPrefix(unsigned prefixSegment) {
    Bytes p(256, 0);
    auto put = [&](std::size_t at, unsigned word) {
        p[at] = static_cast<std::uint8_t>(word & 0xFF);
        p[at + 1] = static_cast<std::uint8_t>(word >> 8);
    };
    const unsigned debugger = 0x0A2B;
    p[0] = 0xCD;
    p[1] = 0x20;
    put(0x02, 0x9FFF);
    const std::uint8_t dosCall[] = {0x9A, 0xF0, 0xFE, 0x1D, 0xF0};
    for (std::size_t i = 0; i < 5; ++i) p[5 + i] = dosCall[i];
    put(0x0A, 0x0195), put(0x0C, debugger);  // exit
    put(0x0E, 0x01A1), put(0x10, debugger);  // Ctrl-Break
    put(0x12, 0x01B3), put(0x14, debugger);  // critical error
    put(0x16, debugger);                     // parent
    const std::uint8_t handles[] = {0x01, 0x01, 0x01, 0x00, 0x02};
    for (std::size_t i = 0; i < 20; ++i) p[0x18 + i] = i < 5 ? handles[i] : 0xFF;
    put(0x2C, prefixSegment - 0x20);  // the environment, just below
    put(0x32, 20);
    put(0x34, 0x18), put(0x36, prefixSegment);
    put(0x38, 0xFFFF), put(0x3A, 0xFFFF);
    p[0x50] = 0xCD, p[0x51] = 0x21, p[0x52] = 0xCB;
    for (std::size_t fcb : {0x5Cu, 0x6Cu}) {
        for (std::size_t i = 1; i <= 11; ++i) p[fcb + i] = ' ';
    }
    p[0x81] = 0x0D;
    return p;
}

// A file as the debugger loads it, with its program prefix at
// prefixSegment: a relocatable program's load image at the paragraph after
// the prefix with every fix-up applied, any other file as it is at 0100.
inline Memory LoadForDebugger(const Bytes& file, unsigned prefixSegment) {
    Memory m;
    m.prefixSegment = prefixSegment;
    m.bytes = ProgramPrefix(prefixSegment);
    if (auto h = ReadHeader(file)) {
        unsigned loadSegment = prefixSegment + 0x10;
        Bytes image(file.begin() + h->headerSize, file.begin() + h->loadSize);
        for (unsigned at : h->fixUps) {
            unsigned word = (Word(image, at) + loadSegment) & 0xFFFF;
            image.at(at) = static_cast<std::uint8_t>(word & 0xFF);
            image.at(at + 1) = static_cast<std::uint8_t>(word >> 8);
        }
        m.bytes.insert(m.bytes.end(), image.begin(), image.end());
        m.loadedSize = h->imageSize();
        m.cs = (loadSegment + h->cs) & 0xFFFF;
        m.ip = h->ip;
    } else {
        m.bytes.insert(m.bytes.end(), file.begin(), file.end());
        m.loadedSize = static_cast<unsigned>(file.size());
        m.cs = prefixSegment;
        m.ip = 0x100;
    }
    return m;
}

// Where the byte the debugger shows at prefix:offset lies in the file.
inline std::size_t FileOffset(const Bytes& file, unsigned offset) {
    if (offset < 0x100) throw std::out_of_range("in the program prefix");
    auto h = ReadHeader(file);
    return (h ? h->headerSize : 0) + offset - 0x100;
}

}  // namespace dos
