// The terminal in a web page: a terminal widget that the page hands to the
// program as `Module.courseIo` (web/course.js). The screen goes to it as the
// same bytes a real terminal gets, and its typed bytes come back through the
// same key decoder. The widget is always 80 columns by 25 rows, so the
// screen always fits; there are no signals, and a break is a flag the page
// raises when Ctrl-C or Ctrl+Pause is typed.
//
// A wait for a key awaits a promise of the page (ASYNCIFY), so the program's
// blocking reads stay as they are; the page runs on while the program waits.
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "console/terminal.h"

namespace {

using Clock = std::chrono::steady_clock;

long long Ms(Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

bool g_opened = false;  // one terminal per program
int g_breaksTaken = 0;   // breaks handed to the program as events

// A program that runs without waiting (a guest computing in the practice
// PC) still looks for keys now and then; at those looks it lets the page
// run this often, so that the page stays alive, draws what the program
// shows (the practice PC shows every 50 ms) and a break can come in. Each
// turn costs the program about a millisecond of the page's own work: every
// 10 ms made a compute program in the practice PC 8% slower than every 40.
constexpr auto kYieldEvery = std::chrono::milliseconds(40);
Clock::time_point g_lastYield{};

// The page's side, one function each.
// clang-format off
EM_JS(void, PageWrite, (const char* data, int size), {
    Module['courseIo'].write(HEAPU8.slice(data, data + size));
});
EM_JS(int, PageTake, (char* buffer, int size), {
    const bytes = Module['courseIo'].take(size);
    HEAPU8.set(bytes, buffer);
    return bytes.length;
});
EM_JS(int, PageHasInput, (), {
    return Module['courseIo'].hasInput() ? 1 : 0;
});
// How many breaks have come so far.
EM_JS(int, PageBreaks, (), {
    return Module['courseIo'].breaks();
});
EM_JS(void, PageDiscard, (), {
    Module['courseIo'].discard();
});
EM_JS(void, PageEnded, (int status), {
    Module['courseIo'].ended(status);
});
// Resolves when a byte or a break has come, or after `timeoutMs` (-1: no
// limit).
EM_ASYNC_JS(void, PageWait, (int timeoutMs), {
    await Module['courseIo'].wait(timeoutMs);
});
// Never resolves: an ended program stays as it is, its screen on the page.
EM_ASYNC_JS(void, PageHalt, (), {
    await new Promise(() => {});
});
// clang-format on

}  // namespace

std::unique_ptr<Terminal> Terminal::OpenOrExit() {
    if (g_opened) {
        std::fprintf(stderr, "This program opened its terminal twice.\n");
        std::exit(1);
    }
    g_opened = true;
    std::unique_ptr<Terminal> terminal(new Terminal(-1));
    terminal->renderer_.SetEncoding(cp437::Encoding::Utf8);
    terminal->decoder_.SetEncoding(cp437::Encoding::Utf8);
    terminal->columns_ = Screen::kColumns;
    terminal->rows_ = Screen::kRows;
    return terminal;
}

Terminal::Terminal(int fd) : fd_(fd) {}

Terminal::~Terminal() { Restore(); }

// The widget is the page's own: nothing of it to give back.
void Terminal::Restore() {}

// Standard input and output of a program on the page are the widget.
bool Terminal::Is(int fd) const { return fd >= 0 && fd <= 2; }

bool Terminal::Show(Screen& screen) {
    std::string frame = renderer_.Render(screen);
    if (!frame.empty()) PageWrite(frame.data(), static_cast<int>(frame.size()));
    return true;
}

Input Terminal::ReadKey(int timeoutMs) {
    // A look from under the practice PC's CPU could unwind through code built
    // not to (web/flags.cmake): the program stops here instead, and says why.
    if (NoWaitZone::Inside()) {
        std::fprintf(stderr, "The device was looked at while the CPU ran.\n");
        std::abort();
    }
    const Clock::time_point start = Clock::now();
    bool looked = false;
    for (;;) {
        if (!events_.empty()) {
            Input event = events_.front();
            events_.pop_front();
            return event;
        }
        // One event for each break, as a terminal gives one for each signal.
        if (int breaks = PageBreaks(); breaks > g_breaksTaken) {
            g_breaksTaken = breaks;
            return Input{Input::Break, Key{}};
        }
        if (decoder_.HasKey()) return Input{Input::KeyPress, decoder_.Pop()};
        if (PageHasInput()) {
            char buffer[4096];
            int n = PageTake(buffer, static_cast<int>(sizeof buffer));
            decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
            lastByte_ = Clock::now();
            continue;
        }

        Clock::time_point now = Clock::now();
        ReadWait next = NextReadWait(timeoutMs, Ms(now - start), looked, decoder_.Waiting(), Ms(now - lastByte_));
        if (next.what == ReadWait::TimeUp) return Input{};
        if (next.what == ReadWait::EscapeDue) {
            decoder_.Timeout();
            continue;
        }
        int wait = next.ms;
        looked = true;
        if (wait == 0 && now - g_lastYield < kYieldEvery) continue;  // a look without a wait
        PageWait(wait);
        g_lastYield = Clock::now();
    }
}

// Once a break has come it stays: a program that does not end on it (the
// practice PC) takes its events instead.
bool Terminal::BreakRequested() { return PageBreaks() != 0; }

void Terminal::DiscardTypeahead() {
    PageDiscard();
    decoder_.Reset();
}

void RunOnTerminal(const Driver& driver, const std::function<int(Console&, Terminal&)>& body) {
    std::unique_ptr<Terminal> terminal = Terminal::OpenOrExit();
    int status;
    {
        Console console(*terminal, driver);
        try {
            status = body(console, *terminal);
            console.Flush();
        } catch (const ProgramEnd& end) {
            status = end.status;
        }
    }
    terminal->Restore();
    // The page shows how the program ended. An exit here, after a wait
    // resumed from the page, would surface there as an uncaught error: the
    // program stops where it is instead, and the page starts a new one if
    // the learner asks.
    PageEnded(status);
    PageHalt();
    std::abort();  // never reached
}
