// The real terminal: /dev/tty in raw mode, drawn by difference, read as keys
// and events (a break, a resize, a continue after a stop). The terminal gets
// its own modes back on every way out. There is one terminal per program:
// Open refuses a second.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/keys.h"
#include "console/render.h"

class Terminal : public Device {
public:
    // Opens /dev/tty and takes it over. Where there is no terminal to run in
    // the program writes one line to stderr and ends with status 1.
    static std::unique_ptr<Terminal> OpenOrExit();
    ~Terminal() override;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool Show(Screen& screen) override;
    Input ReadKey(int timeoutMs) override;
    bool BreakRequested() override;
    void DiscardTypeahead() override;

    // The terminal's own modes back, the cursor below what the program left.
    // Safe to call more than once.
    void Restore();

    // Whether a file descriptor is this terminal (the same device).
    bool Is(int fd) const;

private:
    explicit Terminal(int fd);
    bool Fits() const;
    void ReadSize();
    void ReadWakeups();
    // Where the restore leaves the cursor: a cell, and whether a line break
    // follows there.
    struct CursorPlace {
        int column;
        int row;
        bool lineAfter;
    };
    void Send(const std::string& bytes, CursorPlace place);
    void ShowNotice();
    void TakeProbeAnswer();
    void AwaitProbeAnswer();

    int fd_;
    Renderer renderer_;
    KeyDecoder decoder_;
    std::deque<Input> events_;
    std::chrono::steady_clock::time_point lastByte_{};
    int columns_ = 0;  // 0: unknown
    int rows_ = 0;
    bool noticeShown_ = false;  // the notice for this size is on the terminal
    bool noticeUp_ = false;     // the notice stands in place of the screen
    bool breakShown_ = false;  // "^C" written below the notice
    int noticeRows_ = 0;
    // The one look at how wide the terminal draws a glyph (UTF-8 only).
    enum class Probe : std::uint8_t { ToSend, Sent, Done };
    Probe probe_ = Probe::Done;
};

// Runs a program body on the real terminal: the console is handed to the
// body, and whatever way the body ends (a return, a break, the terminal going
// away) the terminal is restored and the program exits with its status.
[[noreturn]] void RunOnTerminal(const Driver& driver, const std::function<int(Console&, Terminal&)>& body);
