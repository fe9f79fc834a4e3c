// The memory chain: the blocks of memory DOS hands out, each behind a
// 16-byte header ('M', or 'Z' for the last; the owner's prefix segment, 0
// when free; the size in paragraphs), from kArenaStart to kMemoryTop; what a
// program's load, its end and 48h, 49h and 4Ah do with them, and the checks
// that find a chain a program has broken.
#include <algorithm>

#include "dos/dos.h"
#include "dos/dos_internal.h"

using namespace dos_internal;

// Adjacent free blocks become one. A chain a program has broken is left alone
// (and every call on it fails).
void Dos::MergeFree() {
    Memory& m = pc_.memory;
    std::uint16_t at = kArenaStart;
    for (int guard = 0; guard < 0x10000; ++guard) {
        Block b = ReadBlock(m, at);
        if (b.type != 'M' && b.type != 'Z') return;
        if (b.type == 'Z') return;
        std::uint16_t next = W(at + b.size + 1);
        Block n = ReadBlock(m, next);
        if (n.type != 'M' && n.type != 'Z') return;
        if (b.owner == 0 && n.owner == 0) {
            WriteBlock(m, at, Block{n.type, 0, W(b.size + n.size + 1)});
            continue;
        }
        at = next;
    }
}

bool Dos::ValidBlock(std::uint16_t segment) const {
    const Memory& m = pc_.memory;
    std::uint16_t at = kArenaStart;
    for (int guard = 0; guard < 0x10000; ++guard) {
        Block b = ReadBlock(m, at);
        if (b.type != 'M' && b.type != 'Z') return false;
        if (W(at + 1) == segment) return true;
        if (b.type == 'Z') return false;
        std::uint32_t next = static_cast<std::uint32_t>(at) + b.size + 1;
        if (next > 0xFFFF) return false;
        at = W(next);
    }
    return false;
}

std::optional<std::uint16_t> Dos::Allocate(std::uint16_t paragraphs, std::uint16_t owner, std::uint16_t* largest) {
    MergeFree();
    Memory& m = pc_.memory;
    std::uint16_t best = 0;
    std::uint16_t at = kArenaStart;
    for (int guard = 0; guard < 0x10000; ++guard) {
        Block b = ReadBlock(m, at);
        if (b.type != 'M' && b.type != 'Z') break;
        if (b.owner == 0) {
            if (b.size >= paragraphs) {
                if (b.size > paragraphs) {
                    WriteBlock(m, W(at + paragraphs + 1), Block{b.type, 0, W(b.size - paragraphs - 1)});
                    b.type = 'M';
                }
                WriteBlock(m, at, Block{b.type, owner, paragraphs});
                return W(at + 1);
            }
            best = std::max(best, b.size);
        }
        if (b.type == 'Z') break;
        std::uint32_t next = static_cast<std::uint32_t>(at) + b.size + 1;
        if (next > 0xFFFF) break;
        at = W(next);
    }
    if (largest) *largest = best;
    return std::nullopt;
}

bool Dos::FreeBlock(std::uint16_t segment) {
    if (!ValidBlock(segment)) return false;
    Block b = ReadBlock(pc_.memory, W(segment - 1));
    b.owner = 0;
    WriteBlock(pc_.memory, W(segment - 1), b);
    return true;
}

bool Dos::Resize(std::uint16_t segment, std::uint16_t paragraphs, std::uint16_t* largest) {
    if (!ValidBlock(segment)) return false;
    Memory& m = pc_.memory;
    std::uint16_t header = W(segment - 1);
    Block b = ReadBlock(m, header);
    // What the block can reach: itself and the free blocks right after it.
    std::uint32_t reach = b.size;
    std::uint8_t lastType = b.type;
    std::uint32_t next = static_cast<std::uint32_t>(header) + b.size + 1;
    while (lastType == 'M' && next <= 0xFFFF) {
        Block n = ReadBlock(m, W(next));
        if ((n.type != 'M' && n.type != 'Z') || n.owner != 0) break;
        reach += n.size + 1u;
        lastType = n.type;
        next += n.size + 1u;
    }
    if (paragraphs > reach) {
        if (largest) *largest = W(std::min<std::uint32_t>(reach, 0xFFFF));
        return false;
    }
    if (paragraphs < reach) {
        WriteBlock(m, W(header + paragraphs + 1), Block{lastType, 0, W(reach - paragraphs - 1)});
        lastType = 'M';
    }
    WriteBlock(m, header, Block{lastType, b.owner, paragraphs});
    return true;
}

void Dos::FreeOwnedBy(std::uint16_t owner) {
    Memory& m = pc_.memory;
    std::uint16_t at = kArenaStart;
    for (int guard = 0; guard < 0x10000; ++guard) {
        Block b = ReadBlock(m, at);
        if (b.type != 'M' && b.type != 'Z') break;
        if (b.owner == owner) WriteBlock(m, at, Block{b.type, 0, b.size});
        if (b.type == 'Z') break;
        std::uint32_t next = static_cast<std::uint32_t>(at) + b.size + 1;
        if (next > 0xFFFF) break;
        at = W(next);
    }
    MergeFree();
}

// 48h allocates BX paragraphs, 49h frees the block at ES, 4Ah makes it BX
// paragraphs long; the largest block that could be had in BX when it fails.
void Dos::MemoryService(std::uint8_t function) {
    Registers& r = pc_.cpu.regs;
    switch (function) {
        case 0x48: {
            std::uint16_t largest = 0;
            auto segment = Allocate(r.bx, CurrentPrefix(), &largest);
            if (segment) {
                r.ax = *segment;
                pc_.Succeed();
            } else {
                r.bx = largest;
                pc_.Fail(dos_error::kInsufficientMemory);
            }
            break;
        }
        case 0x49:
            if (FreeBlock(r.es)) {
                pc_.Succeed();
            } else {
                pc_.Fail(dos_error::kInvalidBlock);
            }
            break;
        case 0x4A: {
            std::uint16_t largest = 0;
            if (!ValidBlock(r.es)) {
                pc_.Fail(dos_error::kInvalidBlock);
            } else if (Resize(r.es, r.bx, &largest)) {
                pc_.Succeed();
            } else {
                r.bx = largest;
                pc_.Fail(dos_error::kInsufficientMemory);
            }
            break;
        }
        default: break;
    }
}
