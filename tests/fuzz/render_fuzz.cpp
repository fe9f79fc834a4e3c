// Random screen operations on terminals of random sizes and encodings: after
// every flush, the emulated terminal shows exactly what the screen model
// holds, cell for cell, and the cursor where the model has it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/render.h"
#include "tests/support/emulator.h"

namespace {

// The input, read a byte at a time; zeros once it runs out.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool More() const { return at_ < size_; }
    std::uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    const int rows = 25 + in.Next() % 16;
    const int columns = 80 + in.Next() % 41;
    const bool ascii = in.Next() % 4 == 0;
    const cp437::Encoding encoding = ascii ? cp437::Encoding::Ascii : cp437::Encoding::Utf8;
    Emulator emulator(rows, columns);
    Screen screen;
    Renderer renderer;
    renderer.SetEncoding(encoding);
    int flushes = 0;
    while (in.More() && flushes < 200) {
        std::uint8_t op = in.Next();
        switch (op % 12) {
            case 0: screen.Clear(); break;
            case 1: {
                int column = 1 + in.Next() % 82;  // 81 and 82 are off the screen
                int row = 1 + in.Next() % 27;
                screen.MoveCursor(column, row);
                break;
            }
            case 2: screen.Write("\r\n"); break;
            case 3: screen.Write(std::string(1 + in.Next() % 120, static_cast<char>(in.Next()))); break;
            case 4: screen.Write(in.Next()); break;
            case 5: screen.PutGlyph(in.Next()); break;
            case 6:
                screen.MoveCursor(1, 25);
                screen.Write(std::string(in.Next() % 30, '\n'));
                break;
            case 7: {
                std::string text;
                for (int i = 0, n = in.Next() % 16; i < n; ++i) text += static_cast<char>(in.Next());
                screen.Write(text);
                break;
            }
            case 8:
                // What the terminal shows is lost (a resize, a stop) and drawn
                // again; something else wrote on it meanwhile.
                emulator.Feed("\x1b[H\x1b[2Jjunk\x1b[5;7r");
                renderer.Invalidate();
                break;
            default: {
                emulator.Feed(renderer.Render(screen));
                ++flushes;
                std::string difference = DifferenceFromModel(emulator, screen, rows, columns, encoding);
                if (!difference.empty()) {
                    std::fprintf(stderr, "%dx%d after %d flushes: %s\n", columns, rows, flushes, difference.c_str());
                    std::abort();
                }
            }
        }
    }
    emulator.Feed(renderer.Render(screen));
    if (!DifferenceFromModel(emulator, screen, rows, columns, encoding).empty()) std::abort();
    return 0;
}
