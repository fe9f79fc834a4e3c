// The console the programs write to and read from: the PC's screen and its
// buffered keyboard input, over a device that shows the screen and supplies
// keys (the real terminal, or a scripted one in tests).
#pragma once

#include <cstdint>
#include <string_view>

#include "console/keys.h"
#include "console/line_editor.h"
#include "console/screen.h"

// Thrown to end the program with an exit status: on a break (255), or when
// the terminal has gone away.
struct ProgramEnd {
    int status;
};

class Device {
public:
    virtual ~Device() = default;
    // Brings what the learner sees up to date with the screen.
    virtual void Show(Screen& screen) = 0;
    // Waits for the next key. May return an ignored key when woken for
    // another reason (a break, a resize), so the caller looks again.
    virtual Key ReadKey(Screen& screen) = 0;
    // True once a break (Ctrl-Break) has been asked for.
    virtual bool BreakRequested() = 0;
    // Throws away every key typed ahead and not yet read.
    virtual void DiscardTypeahead() = 0;
};

class Console {
public:
    explicit Console(Device& device, const Driver& driver = Driver::Console());

    void ClearScreen();
    void MoveCursor(int column, int row);
    void WriteText(std::string_view text);
    void WriteLine(std::string_view text = {});
    // The first character of one typed line; for an empty line carriage
    // return, after one more line has been read and dropped.
    std::uint8_t ReadReplyChar();
    // One typed line, dropped.
    void ReadReplyLine();

    // Shows the screen as it stands; the console also does this before every
    // wait for a key.
    void Flush() { device_.Show(screen_); }

    Screen& screen() { return screen_; }

private:
    // Acts on a pending break: typed-ahead keys go, "^C" and a line break are
    // written, and the program ends with 255.
    void CheckBreak();
    const std::string& ReadLine();

    Device& device_;
    Screen screen_;
    LineEditor editor_;
};
