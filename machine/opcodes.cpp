#include "machine/opcodes.h"

namespace {
const OpcodeInfo kUnknown{"???", Operand::None, Operand::None, 0, 0};
}

const OpcodeInfo& PrimaryOpcode(std::uint8_t) { return kUnknown; }
const OpcodeInfo& LookupOpcode(std::uint8_t, unsigned) { return kUnknown; }
DecodedInstruction DecodeInstruction(const Memory&, std::uint16_t, std::uint16_t) { return {}; }
const char* ModRMBaseName(unsigned) { return ""; }
const char* WordRegisterName(unsigned) { return ""; }
const char* ByteRegisterName(unsigned) { return ""; }
const char* SegmentRegisterName(unsigned) { return ""; }
