// The real terminal: /dev/tty in raw mode, drawn by difference, read as keys,
// with the signals that stop, continue, resize or end the program. The
// terminal gets its own modes back on every way out.
#pragma once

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

    void Show(Screen& screen) override;
    Key ReadKey(Screen& screen) override;
    bool BreakRequested() override;
    void DiscardTypeahead() override;

    // The terminal's own modes back, the cursor where the screen has it.
    // Safe to call more than once.
    void Restore();

    // Shows the screen, waiting first, if the terminal is too small, until it
    // fits (or a break comes, or the terminal goes away). For programs that
    // end without ever waiting for a key, so that what they drew is seen.
    void ShowOnceItFits(Screen& screen);

    // Whether a file descriptor is this terminal (the same device).
    bool Is(int fd) const;

private:
    explicit Terminal(int fd);
    bool Fits() const;
    void ReadSize();
    void HandleWakeups();
    void Send(const std::string& bytes);

    int fd_;
    Renderer renderer_;
    KeyDecoder decoder_;
    int columns_ = 0;  // 0: unknown
    int rows_ = 0;
    bool noticeShown_ = false;
};

// Runs a program body on the real terminal: the console is handed to the
// body, and whatever way the body ends (a return, a break, the terminal going
// away) the terminal is restored and the program exits with its status.
[[noreturn]] void RunOnTerminal(const Driver& driver, const std::function<int(Console&, Terminal&)>& body);
