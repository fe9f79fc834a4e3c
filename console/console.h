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

// What a device hands the console when it is read: a typed key, or news of
// the terminal that the console acts on.
struct Input {
    enum Kind : std::uint8_t {
        None,      // nothing came within the time allowed
        KeyPress,  // `key` holds the key
        Resize,    // the terminal changed size: show the screen again
        Continue,  // the program runs again after a stop: show the screen again
        Redraw,    // what the terminal shows is unknown for another reason
        Break,     // Ctrl-Break
    };
    Kind kind = None;
    Key key{};

    friend bool operator==(const Input&, const Input&) = default;
};

// What an event a device reports does: the one rule for the console and for
// the PC. Callers rely on: a key counts only while the screen is shown (one
// typed at the notice of a terminal too small is dropped: the learner sees
// nothing it could act on); a break at that notice ends the program at once
// with 255, there being nothing on the screen to break into, and elsewhere
// is kept for the program to take; a resize, a continue or a redraw shows
// the screen again.
enum class EventAction : std::uint8_t {
    Nothing,  // nothing came, or a key was dropped
    Key,      // the key counts
    Break,    // a break for the program
    End,      // a break at the notice: the program ends with 255
    Show,     // the screen shown again
};
constexpr EventAction ActionOf(Input::Kind kind, bool shown) {
    switch (kind) {
        case Input::None: return EventAction::Nothing;
        case Input::KeyPress: return shown ? EventAction::Key : EventAction::Nothing;
        case Input::Break: return shown ? EventAction::Break : EventAction::End;
        case Input::Resize:
        case Input::Continue:
        case Input::Redraw: return EventAction::Show;
    }
    return EventAction::Nothing;
}

// While one of these lives the program must not look at the device nor wait
// for it: the practice PC's CPU runs then. In the browser a wait suspends the
// program by unwinding its stack, and the CPU's code is built without the
// means to (web/flags.cmake), so the CPU hands every service that may wait
// to the code around it. The browser's terminal stops the program at a look
// made here, and so do the tests' devices.
class NoWaitZone {
public:
    NoWaitZone() { ++depth_; }
    ~NoWaitZone() { --depth_; }
    NoWaitZone(const NoWaitZone&) = delete;
    NoWaitZone& operator=(const NoWaitZone&) = delete;
    static bool Inside() { return depth_ != 0; }

private:
    static inline int depth_ = 0;
};

class Device {
public:
    static constexpr int kForever = -1;

    virtual ~Device() = default;
    // Brings what the learner sees up to date with the screen. False when the
    // screen cannot be seen (a terminal too small shows a notice instead):
    // keys typed then act on nothing the learner sees.
    virtual bool Show(Screen& screen) = 0;
    // The next key or event, waiting at most `timeoutMs` milliseconds for it
    // (kForever: as long as it takes; 0: only what has already come). Never
    // draws: after an event the console decides what to show.
    virtual Input ReadKey(int timeoutMs) = 0;
    // A key or an event if one is there, None at once if not: for a running
    // program that must not stop to wait.
    Input PollKey() { return ReadKey(0); }
    // True once a break (Ctrl-Break) has come.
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
    // The last line read, as typed.
    const std::string& replyLine() const { return editor_.line(); }

    // Shows the screen as it stands; the console also does this before every
    // wait for a key. False while the device cannot show it.
    bool Flush() { return device_.Show(screen_); }
    // Shows the screen, waiting first, while the device cannot show it, until
    // it can (keys typed meanwhile are dropped; a break still ends the
    // program). For programs that end without ever waiting for a key, so
    // that what they drew is seen.
    void ShowOnceItFits();
    // A key typed, if any, without waiting: None when there is none. Acts on
    // a break as every read does; shows the screen again after a resize or a
    // continue, and drops keys typed while the screen cannot be seen.
    Input PollKey();

    Screen& screen() { return screen_; }

private:
    // Acts on a pending break: typed-ahead keys go, "^C" and a line break are
    // written, and the program ends with 255.
    void CheckBreak();
    const std::string& ReadLine();
    // One read of the device: a key that counts, or None after an event or
    // a key dropped. Events are acted on here.
    Input Next(int timeoutMs);

    Device& device_;
    Screen screen_;
    LineEditor editor_;
    bool breakPending_ = false;
    bool shown_ = false;  // whether the device showed the screen the last time
};
