// The PC's keyboard: keys as BIOS words and back (the one mapping), the
// BIOS's buffer, the keyboard's own interrupt, DOS's console checks
// (Ctrl-S, Ctrl-P) and the line the editor reads.
#include "machine/pc.h"

#include "machine/pc_detail.h"

using namespace pc_detail;

bool IsPrintScreenKey(const Key& key) { return key.kind == Key::Special && key.code == Key::F12; }

namespace {

// The scan code of the key that types each character of ASCII from the
// space up, on the PC's keyboard; 0 for none.
constexpr std::uint8_t kCharScan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  //  !"#$%&'()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 0-9 :;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // @A-O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // P-Z [\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // `a-o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // p-z {|}~
};

std::uint8_t CharScan(std::uint8_t c) { return c >= 0x20 && c <= 0x7E ? kCharScan[c - 0x20] : 0; }

// The editing keys' scan codes, with what SHIFT makes of each (the keypad's
// digit, as with NumLock) and Ctrl's own scan code (0: none).
struct EditingKey {
    Key::Name name;
    std::uint8_t scan;
    char shifted;
    std::uint8_t ctrl;
};
constexpr EditingKey kEditingKeys[] = {
    {Key::Home, 0x47, '7', 0x77},   {Key::Up, 0x48, '8', 0},      {Key::PageUp, 0x49, '9', 0x84},
    {Key::Left, 0x4B, '4', 0x73},   {Key::Right, 0x4D, '6', 0x74}, {Key::End, 0x4F, '1', 0x75},
    {Key::Down, 0x50, '2', 0},      {Key::PageDown, 0x51, '3', 0x76}, {Key::Insert, 0x52, '0', 0},
    {Key::Delete, 0x53, '.', 0},
};

std::uint16_t SpecialWord(const Key& key) {
    bool shift = key.modifiers & Key::Shift, ctrl = key.modifiers & Key::Ctrl, alt = key.modifiers & Key::AltHeld;
    if (key.code >= Key::F1 && key.code <= Key::F10) {
        int n = key.code - Key::F1;
        int base = alt ? 0x68 : ctrl ? 0x5E : shift ? 0x54 : 0x3B;
        return static_cast<std::uint16_t>((base + n) << 8);
    }
    if (key.code == Key::BackTab) return 0x0F00;
    for (const EditingKey& e : kEditingKeys) {
        if (e.name != key.code) continue;
        if (alt) return 0;
        if (ctrl) return static_cast<std::uint16_t>(e.ctrl << 8);
        if (shift) return static_cast<std::uint16_t>(e.scan << 8 | static_cast<std::uint8_t>(e.shifted));
        return static_cast<std::uint16_t>(e.scan << 8);
    }
    return 0;  // F11, F12, Pause: no key of the PC's BIOS
}

}  // namespace

std::uint16_t KeyWord(const Key& key) {
    switch (key.kind) {
        case Key::Char: return static_cast<std::uint16_t>(CharScan(key.code) << 8 | key.code);
        case Key::Enter: return 0x1C0D;
        case Key::Backspace: return 0x0E08;
        case Key::Escape: return 0x011B;
        case Key::Control: {
            if (key.code == 'I') return 0x0F09;  // the TAB key
            if (key.code == '@') return 0x0300;
            auto c = static_cast<std::uint8_t>(key.code - '@');
            return static_cast<std::uint16_t>(CharScan(key.code) << 8 | c);
        }
        case Key::Special: return SpecialWord(key);
        case Key::Alt: {
            std::uint8_t c = key.code;
            if (c >= '1' && c <= '9') return static_cast<std::uint16_t>((0x78 + (c - '1')) << 8);
            if (c == '0') return 0x8100;
            if (c == '-') return 0x8200;
            if (c == '=') return 0x8300;
            if (c >= 'a' && c <= 'z') return static_cast<std::uint16_t>(CharScan(c) << 8);
            return 0;
        }
        case Key::Ignored: break;
    }
    return 0;
}

Key KeyFromWord(std::uint16_t word) {
    std::uint8_t c = static_cast<std::uint8_t>(word & 0xFF), scan = static_cast<std::uint8_t>(word >> 8);
    if (c == 0 || (c == 0xE0 && scan != 0)) {
        if (scan >= 0x3B && scan <= 0x44) return SpecialKey(static_cast<Key::Name>(Key::F1 + (scan - 0x3B)));
        for (const EditingKey& e : kEditingKeys)
            if (e.scan == scan) return SpecialKey(e.name);
        return Key{};
    }
    if (c == 0x0D) return Key{Key::Enter, 0};
    if (c == 0x08) return Key{Key::Backspace, 0};
    if (c == 0x1B) return Key{Key::Escape, 0};
    if (c >= 1 && c <= 26) return Key{Key::Control, static_cast<std::uint8_t>(c + '@')};
    if (c >= 28 && c <= 31) return Key{Key::Control, static_cast<std::uint8_t>(c + '@')};
    if (c >= 32) return Key{Key::Char, c};
    return Key{};
}

std::optional<std::uint16_t> Pc::WaitDeviceKey() {
    for (;;) {
        if (breakPending_) return std::nullopt;
        Input input = device.ReadKey(Device::kForever);
        if (ActionOf(input.kind, shown_) == EventAction::Key) {
            if (std::uint16_t word = Arrive(input.key)) return word;
            continue;
        }
        Take(input);
    }
}

// A key as the keyboard's own interrupt takes it: the shift states it
// tells of are noted, INS turns the insert state over, the key that stands
// for SHIFT + PrtSc prints the screen and Pause holds the machine until the
// next key, as Ctrl-NumLock does; the word for the BIOS's buffer, or 0.
std::uint16_t Pc::Arrive(const Key& key) {
    if (IsPrintScreenKey(key)) {
        PrintScreen();
        return 0;
    }
    if (key.kind == Key::Special && key.code == Key::Pause) {
        HoldUntilKey();
        return 0;
    }
    std::uint8_t held = 0;
    if (key.kind == Key::Special) {
        if (key.modifiers & Key::Shift) held |= 0x02;
        if (key.modifiers & Key::Ctrl) held |= 0x04;
        if (key.modifiers & Key::AltHeld) held |= 0x08;
    } else if (key.kind == Key::Control) {
        held = 0x04;
    } else if (key.kind == Key::Alt) {
        held = 0x08;
    }
    std::uint8_t flags = static_cast<std::uint8_t>((memory.Read8(kBiosData, kShiftFlags) & 0xF0) | held);
    if (key.kind == Key::Special && key.code == Key::Insert && key.modifiers == 0) flags ^= 0x80;
    memory.Write8(kBiosData, kShiftFlags, flags);
    return KeyWord(key);
}

// Everything stands still until a key comes, which is taken (a break still
// counts); the screen shows meanwhile.
void Pc::HoldUntilKey() {
    Show();
    for (;;) {
        Input input = device.ReadKey(Device::kForever);
        switch (ActionOf(input.kind, shown_)) {
            case EventAction::Key:
                if (input.key.kind == Key::Special && input.key.code == Key::Pause) continue;
                return;
            case EventAction::Break: breakPending_ = true; return;
            case EventAction::End: Leave();
            case EventAction::Nothing: continue;
            case EventAction::Show: Show(); continue;
        }
    }
}

// What DOS does as it writes to the console: a Ctrl-S typed holds the
// output until the next key, Ctrl-P turns the printer's echo on or off; both
// are taken, any other key stays for whoever reads it. Only one key is
// taken from the device here, so that keys typed ahead of a long output
// wait in the terminal and are not lost to a full buffer.
void Pc::CheckConsoleKeys() {
    if (memory.Read16(kBiosData, kKeyHead) == memory.Read16(kBiosData, kKeyTail)) {
        if (!LookDue()) return;
        Take(device.ReadKey(0));
    }
    std::uint16_t head = memory.Read16(kBiosData, kKeyHead);
    if (head == memory.Read16(kBiosData, kKeyTail) || head < kKeyBuffer || head >= kKeyBufferEnd) return;
    std::uint8_t c = Lo(memory.Read16(kBiosData, head));
    if (c == 0x13) {
        PopKey();
        if (!PopKey()) {
            Show();
            WaitDeviceKey();
        }
    } else if (c == 0x10) {
        PopKey();
        printerEcho_ = !printerEcho_;
    }
}

void Pc::ConsoleOut(std::uint8_t c) {
    CheckConsoleKeys();
    PutChar(c);
    if (printerEcho_) PrintByte(c);
}

// What CheckConsoleKeys would find to do, asked without doing it: a key
// first in the buffer that it takes, or a look at the device due. Where it
// finds nothing, the service's look after it (StopAfterService) would find
// nothing either: no break pending, no look due.
bool Pc::ConsoleOutAtOnce(std::uint8_t c) {
    if (breakPending_ || printerEcho_) return false;
    std::uint16_t head = memory.Read16(kBiosData, kKeyHead);
    if (head != memory.Read16(kBiosData, kKeyTail) && head >= kKeyBuffer && head < kKeyBufferEnd) {
        std::uint8_t first = Lo(memory.Read16(kBiosData, head));
        if (first == 0x13 || first == 0x10) return false;
    }
    if (LookWouldBeDue()) return false;
    PutChar(c);
    return true;
}

bool Pc::PushKey(std::uint16_t word) {
    std::uint16_t head = memory.Read16(kBiosData, kKeyHead), tail = memory.Read16(kBiosData, kKeyTail);
    if (head < kKeyBuffer || head >= kKeyBufferEnd || tail < kKeyBuffer || tail >= kKeyBufferEnd) {
        FlushKeys();  // nonsense written here: the key goes into an empty buffer, not elsewhere
        head = tail = kKeyBuffer;
    }
    std::uint16_t next = static_cast<std::uint16_t>(tail + 2 >= kKeyBufferEnd ? kKeyBuffer : tail + 2);
    if (next == head) return false;  // full: the key is lost, as on a PC
    memory.Write16(kBiosData, tail, word);
    memory.Write16(kBiosData, kKeyTail, next);
    return true;
}

std::optional<std::uint16_t> Pc::PopKey() {
    std::uint16_t head = memory.Read16(kBiosData, kKeyHead), tail = memory.Read16(kBiosData, kKeyTail);
    if (head < kKeyBuffer || head >= kKeyBufferEnd || tail < kKeyBuffer || tail >= kKeyBufferEnd) {
        // A program wrote nonsense here: the buffer starts again empty.
        memory.Write16(kBiosData, kKeyHead, kKeyBuffer);
        memory.Write16(kBiosData, kKeyTail, kKeyBuffer);
        return std::nullopt;
    }
    if (head == tail) return std::nullopt;
    std::uint16_t word = memory.Read16(kBiosData, head);
    memory.Write16(kBiosData, kKeyHead, static_cast<std::uint16_t>(head + 2 >= kKeyBufferEnd ? kKeyBuffer : head + 2));
    return word;
}

bool Pc::KeyReady() {
    std::uint16_t head = memory.Read16(kBiosData, kKeyHead), tail = memory.Read16(kBiosData, kKeyTail);
    if (head != tail) {
        if (head >= kKeyBuffer && head < kKeyBufferEnd && tail >= kKeyBuffer && tail < kKeyBufferEnd) return true;
        FlushKeys();  // a program wrote nonsense here: the buffer starts again empty
    }
    PollDevice();
    return memory.Read16(kBiosData, kKeyHead) != memory.Read16(kBiosData, kKeyTail);
}

void Pc::FlushKeys() {
    memory.Write16(kBiosData, kKeyHead, kKeyBuffer);
    memory.Write16(kBiosData, kKeyTail, kKeyBuffer);
}

std::optional<std::uint16_t> Pc::ReadKey(bool wait) {
    if (KeyReady()) return PopKey();
    if (!wait) return std::nullopt;
    Show();
    return WaitDeviceKey();
}

std::optional<Key> Pc::NextEditorKey() {
    for (;;) {
        auto word = PopKey();
        if (!word) word = WaitDeviceKey();
        if (!word) return std::nullopt;
        Key key = KeyFromWord(*word);
        if (key.kind != Key::Ignored) return key;
    }
}

std::optional<std::string> Pc::ReadLine(std::size_t max, bool lineFeed, std::string* templateLine) {
    // A caller's own template stands in for the shared one while it reads.
    std::string shared;
    if (templateLine) {
        shared = editor_.templateLine();
        editor_.SetTemplate(*templateLine);
    }
    struct Restore {
        LineEditor& editor;
        std::string* own;
        std::string& shared;
        ~Restore() {
            if (!own) return;
            *own = editor.templateLine();
            editor.SetTemplate(shared);
        }
    } restore{editor_, templateLine, shared};
    editor_.SetLineFeedOnEnter(lineFeed);
    editor_.SetLimit(max);
    editor_.Start();
    for (;;) {
        Show();
        auto key = NextEditorKey();
        if (!key) return std::nullopt;
        if (key->kind == Key::Control && key->code == 'P') {
            printerEcho_ = !printerEcho_;
            continue;
        }
        int refused = editor_.refused();
        bool done = editor_.Feed(*key);
        bells_ += editor_.refused() - refused;
        if (done) {
            if (printerEcho_) {
                for (char c : editor_.line()) PrintByte(static_cast<std::uint8_t>(c));
                PrintByte('\r');
                if (lineFeed) PrintByte('\n');
            }
            return editor_.line();
        }
    }
}
