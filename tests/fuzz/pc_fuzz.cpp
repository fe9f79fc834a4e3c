// Any program for the practice PC: the input is a COM file run at 115E with
// its DOS and BIOS, under an instruction budget, on a console whose keys run
// out into a break. The PC must never crash, must return from every run, and
// no file may appear outside its drive folder.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "console/console.h"
#include "dos/dos.h"
#include "dos/drive.h"
#include "dos/mz_header.h"
#include "machine/pc.h"

namespace {

namespace fs = std::filesystem;

// Keys from the input's first bytes, then a break.
class FuzzDevice : public Device {
public:
    std::span<const std::uint8_t> keys;
    bool Show(Screen&) override { return true; }
    Input ReadKey(int) override {
        if (keys.empty()) return Input{Input::Break, Key{}};
        std::uint8_t c = keys.front();
        keys = keys.subspan(1);
        if (c == '\r') return Input{Input::KeyPress, Key{Key::Enter, 0}};
        return Input{Input::KeyPress, Key{c >= 32 ? Key::Char : Key::Ignored, c}};
    }
    bool BreakRequested() override { return false; }
    void DiscardTypeahead() override {}
};

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "pc_fuzz: %s\n", what);
    std::abort();
}

fs::path Scratch() {
    static fs::path path = [] {
        std::string pattern = (fs::temp_directory_path() / "pc_fuzz_XXXXXX").string();
        if (!mkdtemp(pattern.data())) Fail("no scratch folder");
        fs::create_directory(fs::path(pattern) / "A");
        return fs::path(pattern);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fs::path scratch = Scratch();
    std::error_code ec;
    // What the last program left on the drive goes: the drive stays small.
    for (const auto& item : fs::directory_iterator(scratch / "A", ec)) fs::remove_all(item.path(), ec);

    std::size_t keyCount = size > 0 ? data[0] % 16 : 0;
    if (keyCount + 1 > size) keyCount = size > 0 ? size - 1 : 0;
    FuzzDevice device;
    device.keys = std::span<const std::uint8_t>(data + (size > 0 ? 1 : 0), keyCount);
    std::span<const std::uint8_t> program(data + (size > 0 ? 1 + keyCount : 0), size > 0 ? size - 1 - keyCount : 0);

    Console console(device);
    Drive drive(scratch / "A");
    Pc pc(console, device);
    Dos dos(pc, drive);
    drive.Write("T.COM", program);
    LoadedProgram loaded = dos.LoadProgram("T.COM", " A:T.COM X");
    if (!loaded.ok) {
        // A file that begins with MZ loads as an EXE whatever its name, and
        // DOS refuses a damaged header ("Error in EXE file"); any other
        // program of this size loads.
        if (MzMarked(program)) return 0;
        Fail("T.COM did not load");
    }
    dos.Start(loaded);
    for (int round = 0; round < 4 && dos.ProgramRunning(); ++round) {
        GuestStop stop = pc.RunGuest(3000);
        if (stop == GuestStop::Break) {
            pc.TakeBreak();
            dos.AbortAll();
        }
    }
    dos.AbortAll();

    std::size_t beside = 0;
    for (const auto& item : fs::directory_iterator(scratch, ec)) beside += item.path() != scratch / "A";
    if (beside != 0) Fail("a file appeared outside the drive");
    return 0;
}
