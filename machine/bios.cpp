// The BIOS's services behind the interrupt vectors: INT 05h, 10h, 11h,
// 12h, 16h, 17h and 1Ah, and the way into the system's own.
#include "machine/pc.h"

#include <time.h>

#include <algorithm>
#include <ctime>

#include "machine/pc_detail.h"

using namespace pc_detail;

void Pc::SetCallerFlag(std::uint16_t bit, bool on) {
    std::uint16_t at = static_cast<std::uint16_t>(cpu.regs.sp + 4);
    std::uint16_t flags = memory.Read16(cpu.regs.ss, at);
    flags = static_cast<std::uint16_t>(on ? flags | bit : flags & ~bit);
    memory.Write16(cpu.regs.ss, at, flags);
}

void Pc::Fail(std::uint16_t error) {
    cpu.regs.ax = error;
    SetCallerFlag(flag::CF, true);
}

void Pc::PrintByte(std::uint8_t byte) {
    if (printer_) printer_(byte);
}

// A character written a character at a time, a million times for 1 MB, is
// done here when it can be: no stop of Run and no way back into it for each.
// When a look at the device is due (or a key, a break or the printer's echo
// wants more), the service runs after Run, as every other one does, and
// looks there as it always would: the looks come when they came before.
void Pc::Trap(std::uint8_t number, Cpu&) {
    if (number == 0x10 && cpu.regs.ah() == 0x0E && !breakPending_ && !LookWouldBeDue()) {
        TeletypeOn(ActivePage(), cpu.regs.al());
        cpu.ReturnFromInterrupt();
        return;
    }
    if (services_ && services_->ServeAtOnce(number, *this)) return;
    trapped_ = true;
    trapNumber_ = number;
    cpu.Stop();
}

void Pc::Serve(std::uint8_t number) {
    const std::uint32_t looks = clockLooks_;
    switch (number) {
        case 0x05: PrintScreen(); break;
        case 0x10: Video(); break;
        case 0x11: cpu.regs.ax = memory.Read16(kBiosData, kEquipment); break;
        case 0x12: cpu.regs.ax = memory.Read16(kBiosData, kMemorySize); break;
        case 0x16: Keyboard(); break;
        case 0x17: Printer(); break;
        case 0x1A: Clock(); break;
        default:
            if (services_ && services_->Service(number, *this)) {
                StopAfterService(looks);
                return;
            }
            break;
    }
    StopAfterService(looks);
    if (moved_) {
        moved_ = false;
        return;
    }
    cpu.ReturnFromInterrupt();
}

// A break that came while the service worked stops the guest after it. A
// service that looked at the console itself, as each character written to
// it does, has just made the look that would be made here: the break it saw
// is pending, and a second look now would only read the clock again.
void Pc::StopAfterService(std::uint32_t looksBefore) {
    if (clockLooks_ == looksBefore) {
        StopOnBreak();
    } else if (breakPending_) {
        cpu.Stop();
    }
}

void Pc::SetTextMode(std::uint8_t mode, bool clear) {
    memory.Write8(kBiosData, kVideoMode, mode);
    memory.Write16(kBiosData, kColumns, static_cast<std::uint16_t>(Columns()));
    memory.Write16(kBiosData, kPageSize, Columns() == 40 ? 0x800 : kPageBytes);
    memory.Write16(kBiosData, kPageStart, 0);
    memory.Write8(kBiosData, kActivePage, 0);
    for (std::uint8_t p = 0; p < kPages; ++p) SetCursorWord(p, 0, 0);
    if (clear) {
        for (std::uint8_t p = 0; p < kPages; ++p) ScrollWindow(p, 0, true, 0, 0, 24, Columns() - 1, 0x07);
    }
}

void Pc::Video() {
    Registers& r = cpu.regs;
    switch (r.ah()) {
        case 0x00: {  // set the mode: text only, 40 or 80 columns
            std::uint8_t mode = r.al() & 0x7F;
            if (mode <= 3 || mode == 7) {
                SetTextMode(mode, !(r.al() & 0x80));
                return;
            }
            Print("\r\nText only on this PC: the program asked for graphics mode ");
            const char* hex = "0123456789ABCDEF";
            PutChar(static_cast<std::uint8_t>(hex[mode >> 4]));
            PutChar(static_cast<std::uint8_t>(hex[mode & 15]));
            Print(" and was stopped.\r\n");
            moved_ = true;
            if (services_) {
                services_->EndProgram(*this, 0xFF);
            } else {
                EndGuest();
            }
            return;
        }
        case 0x01: memory.Write16(kBiosData, kCursorShape, r.cx); return;
        // The place as given, as the BIOS keeps it: off the screen, the
        // cursor is hidden (and writing goes on at the last row).
        case 0x02: SetCursorWord(r.bh(), r.dl(), r.dh()); return;
        case 0x03:
            r.dx = CursorWord(r.bh());
            r.cx = memory.Read16(kBiosData, kCursorShape);
            return;
        case 0x05:
            if (r.al() < kPages) {
                memory.Write8(kBiosData, kActivePage, r.al());
                memory.Write16(kBiosData, kPageStart, static_cast<std::uint16_t>(r.al() * (Columns() == 40 ? 0x800 : kPageBytes)));
            }
            return;
        case 0x06:
        case 0x07:
            ScrollWindow(ActivePage(), r.al(), r.ah() == 0x06, r.ch(), r.cl(), r.dh(), r.dl(), r.bh());
            return;
        case 0x08: {
            std::uint16_t cursor = CursorWord(r.bh());
            std::uint32_t at = PageBase(r.bh()) + static_cast<std::uint32_t>((std::min<int>(Hi(cursor), 24) * Columns() + std::min<int>(Lo(cursor), Columns() - 1)) * 2);
            r.ax = Word(memory.ReadPhysical(at + 1), memory.ReadPhysical(at));
            return;
        }
        case 0x09:
        case 0x0A: {  // CX copies from the cursor on, to the end of the page at most
            std::uint16_t cursor = CursorWord(r.bh());
            int from = std::min<int>(Hi(cursor), 24) * Columns() + std::min<int>(Lo(cursor), Columns() - 1);
            int count = std::min<int>(r.cx, Columns() * 25 - from);
            std::uint32_t base = PageBase(r.bh());
            for (int i = 0; i < count; ++i) {
                std::uint32_t at = base + static_cast<std::uint32_t>((from + i) * 2);
                memory.WritePhysical(at, r.al());
                if (r.ah() == 0x09) memory.WritePhysical(at + 1, r.bl());
            }
            return;
        }
        case 0x0E: TeletypeOn(ActivePage(), r.al()); return;
        case 0x0F:
            r.set_al(memory.Read8(kBiosData, kVideoMode));
            r.set_ah(static_cast<std::uint8_t>(Columns()));
            r.set_bh(ActivePage());
            return;
        default: return;  // not in this BIOS: nothing changes
    }
}

void Pc::Keyboard() {
    Registers& r = cpu.regs;
    switch (r.ah()) {
        case 0x00:
        case 0x10: {
            auto key = ReadKey(true);
            if (!key) {
                r.ax = 0;
                cpu.Stop();
                return;
            }
            r.ax = *key;
            return;
        }
        case 0x01:
        case 0x11: {
            bool ready = KeyReady();
            if (ready) r.ax = memory.Read16(kBiosData, memory.Read16(kBiosData, kKeyHead));
            SetCallerFlag(flag::ZF, !ready);
            return;
        }
        case 0x02:
        case 0x12: r.set_al(memory.Read8(kBiosData, kShiftFlags)); return;
        default: return;
    }
}

void Pc::Clock() {
    Registers& r = cpu.regs;
    switch (r.ah()) {
        case 0x00:
            r.cx = memory.Read16(kBiosData, kTickCount + 2);
            r.dx = memory.Read16(kBiosData, kTickCount);
            r.set_al(memory.Read8(kBiosData, kMidnight));
            memory.Write8(kBiosData, kMidnight, 0);
            return;
        case 0x01:
            memory.Write16(kBiosData, kTickCount + 2, r.cx);
            memory.Write16(kBiosData, kTickCount, r.dx);
            return;
        case 0x02:
        case 0x04: {
            std::time_t now = std::time(nullptr);
            std::tm t{};
            localtime_r(&now, &t);
            auto bcd = [](int v) { return static_cast<std::uint8_t>((v / 10) << 4 | (v % 10)); };
            if (r.ah() == 0x02) {
                r.set_ch(bcd(t.tm_hour));
                r.set_cl(bcd(t.tm_min));
                r.set_dh(bcd(t.tm_sec));
                r.set_dl(0);
            } else {
                int year = t.tm_year + 1900;
                r.set_ch(bcd(year / 100));
                r.set_cl(bcd(year % 100));
                r.set_dh(bcd(t.tm_mon + 1));
                r.set_dl(bcd(t.tm_mday));
            }
            SetCallerFlag(flag::CF, false);
            return;
        }
        default: return;
    }
}

void Pc::Printer() {
    Registers& r = cpu.regs;
    if (r.ah() == 0x00) PrintByte(r.al());
    if (r.ah() <= 0x02) r.set_ah(0x90);  // selected, not busy
}

// SHIFT + PrtSc: the 25 rows of the page shown, all 80 columns of each and
// CR LF after each, to the printer; the status byte at 0050:0000 then says
// it is done.
void Pc::PrintScreen() {
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            std::uint8_t c = CharAt(column, row);
            PrintByte(c == 0 ? ' ' : c);
        }
        PrintByte('\r');
        PrintByte('\n');
    }
    memory.Write8(0x0050, 0x0000, 0x00);
}
