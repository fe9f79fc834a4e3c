#include "machine/cpu.h"

StepResult Cpu::Step() { return StepResult::Ran; }
std::uint64_t Cpu::Run(std::uint64_t, const Breakpoints*) { return 0; }
void Cpu::Interrupt(std::uint8_t) {}
void Cpu::RequestInterrupt(std::uint8_t) {}
void Cpu::ClearInterruptRequests() {}
void Cpu::ReturnFromInterrupt() {}
void Cpu::ReturnFromInterruptKeepFlags() {}
void Cpu::Push(std::uint16_t) {}
std::uint16_t Cpu::Pop() { return 0; }
void Cpu::Reset(std::uint16_t, std::uint16_t) {}
