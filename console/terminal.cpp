#include "console/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// How long a lone ESC waits for the rest of a sequence.
constexpr int kEscapeWaitMs = 40;

// State the signal handlers share with the program. Handlers only read these,
// make async-signal-safe calls and raise flags.
int g_fd = -1;
int g_wakeRead = -1;
int g_wakeWrite = -1;
termios g_saved{};
termios g_raw{};
volatile sig_atomic_t g_inRaw = 0;    // the terminal is in our modes now
volatile sig_atomic_t g_wantRaw = 0;  // it should be, whenever the program runs
volatile sig_atomic_t g_break = 0;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_continued = 0;
volatile sig_atomic_t g_cursorColumn = 1;
volatile sig_atomic_t g_cursorRow = 1;

void Wake() {
    if (g_wakeWrite >= 0) {
        char c = 0;
        [[maybe_unused]] ssize_t n = write(g_wakeWrite, &c, 1);
    }
}

// Appends a decimal number without the library (async-signal-safe).
std::size_t PutNumber(char* out, int n) {
    char digits[12];
    std::size_t len = 0;
    do {
        digits[len++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0 && len < sizeof digits);
    for (std::size_t i = 0; i < len; ++i) out[i] = digits[len - 1 - i];
    return len;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 1000);
        } else {
            return false;
        }
    }
    return true;
}

// Modes back, autowrap on, the whole screen scrolling again, the cursor shown
// where the program left it. Only async-signal-safe calls.
void RestoreModes() {
    if (!g_inRaw) return;
    g_inRaw = 0;
    tcsetattr(g_fd, TCSADRAIN, &g_saved);
    char out[64];
    std::size_t n = 0;
    for (std::string_view part : {vt::kAutowrapOn, vt::kRegionReset, vt::kCursorShow}) {
        std::memcpy(out + n, part.data(), part.size());
        n += part.size();
    }
    out[n++] = '\x1b';
    out[n++] = '[';
    n += PutNumber(out + n, g_cursorRow);
    out[n++] = ';';
    n += PutNumber(out + n, g_cursorColumn);
    out[n++] = 'H';
    WriteAll(g_fd, out, n);
}

void EnterRaw() {
    if (tcsetattr(g_fd, TCSADRAIN, &g_raw) == 0) g_inRaw = 1;
}

void OnBreak(int) {
    g_break = 1;
    Wake();
}

void OnResize(int) {
    g_resized = 1;
    Wake();
}

// Restores the terminal, then lets the signal take its default course.
void OnFatal(int sig) {
    int saved = errno;
    RestoreModes();
    signal(sig, SIG_DFL);
    raise(sig);
    errno = saved;
}

// Stopped from the keyboard or by kill: the terminal is the shell's while the
// program is stopped. SIGSTOP, since a stop signal with its default action does
// nothing in an orphaned process group.
void OnStop(int) {
    int saved = errno;
    RestoreModes();
    raise(SIGSTOP);
    errno = saved;
}

void OnContinue(int) {
    int saved = errno;
    if (g_wantRaw) EnterRaw();
    g_continued = 1;
    Wake();
    errno = saved;
}

void Handle(int sig, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(sig, &action, nullptr);
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

}  // namespace

std::unique_ptr<Terminal> Terminal::OpenOrExit() {
    const char* term = std::getenv("TERM");
    if (term && std::strcmp(term, "dumb") == 0)
        Fail("This program needs a terminal that can place the cursor; TERM=dumb cannot.");
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) Fail("This program needs a terminal: /dev/tty cannot be opened.");
    if (tcgetattr(fd, &g_saved) != 0) {
        close(fd);
        Fail("This program needs a terminal: /dev/tty is not one.");
    }
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        close(fd);
        Fail("This program cannot start: no pipe for its signals.");
    }
    g_fd = fd;
    g_wakeRead = pipeFds[0];
    g_wakeWrite = pipeFds[1];

    // Raw input and output; the interrupt key stays a signal (the break), the
    // suspend and quit keys and flow control are off so they arrive as keys.
    g_raw = g_saved;
    g_raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    g_raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    g_raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    g_raw.c_lflag |= ISIG;
    g_raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    g_raw.c_cflag |= CS8;
    g_raw.c_cc[VMIN] = 1;
    g_raw.c_cc[VTIME] = 0;
    g_raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    g_raw.c_cc[VSUSP] = _POSIX_VDISABLE;

    // The resize handler goes in before the first look at the size.
    Handle(SIGWINCH, OnResize, SA_RESTART);
    Handle(SIGINT, OnBreak, SA_RESTART);
    Handle(SIGCONT, OnContinue, SA_RESTART);
    Handle(SIGTSTP, OnStop, SA_RESTART);
    Handle(SIGTTIN, OnStop, SA_RESTART);
    Handle(SIGTTOU, OnStop, SA_RESTART);
    for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS})
        Handle(sig, OnFatal, static_cast<int>(SA_RESETHAND | SA_NODEFER));

    std::unique_ptr<Terminal> terminal(new Terminal(fd));
    terminal->ReadSize();
    g_wantRaw = 1;
    EnterRaw();
    if (!g_inRaw) {
        g_wantRaw = 0;
        Fail("This program needs a terminal: /dev/tty cannot be set to raw mode.");
    }
    return terminal;
}

Terminal::Terminal(int fd) : fd_(fd) {}

Terminal::~Terminal() { Restore(); }

void Terminal::Restore() {
    g_wantRaw = 0;
    RestoreModes();
}

// Our descriptor came from opening /dev/tty, whose own device number is not
// the terminal's, so comparing the two files does not tell. A terminal
// belongs to one session and a process has one controlling terminal: a
// descriptor whose terminal reports our session is the same terminal.
bool Terminal::Is(int fd) const {
    struct stat a {}, b {};
    if (fstat(fd, &a) == 0 && fstat(fd_, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino &&
        a.st_rdev == b.st_rdev)
        return true;
    if (!isatty(fd)) return false;
    pid_t ours = tcgetsid(fd_);
    return ours != -1 && tcgetsid(fd) == ours;
}

void Terminal::ReadSize() {
    winsize size{};
    if (ioctl(fd_, TIOCGWINSZ, &size) == 0) {
        columns_ = size.ws_col;
        rows_ = size.ws_row;
    }
}

// A size of 0 by 0 is unknown, and then the screen is drawn as if it fit.
bool Terminal::Fits() const {
    return (columns_ == 0 && rows_ == 0) || (columns_ >= Screen::kColumns && rows_ >= Screen::kRows);
}

void Terminal::Send(const std::string& bytes) {
    if (bytes.empty()) return;
    if (!WriteAll(fd_, bytes.data(), bytes.size())) throw ProgramEnd{1};
}

void Terminal::Show(Screen& screen) {
    HandleWakeups();
    if (!Fits()) {
        screen.TakeEvents();
        if (noticeShown_) return;
        std::string notice(vt::kClearHome);
        notice += "This course needs a terminal of 80 columns and 25 rows.\r\n";
        notice += "This one has " + std::to_string(columns_) + " columns and " + std::to_string(rows_) + " rows.";
        Send(notice);
        noticeShown_ = true;
        renderer_.Invalidate();
        return;
    }
    noticeShown_ = false;
    Send(renderer_.Render(screen));
    g_cursorColumn = screen.column();
    g_cursorRow = screen.row();
}

void Terminal::ShowOnceItFits(Screen& screen) {
    for (;;) {
        Show(screen);
        if (Fits() || g_break) return;
        pollfd fds[2] = {{fd_, 0, 0}, {g_wakeRead, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return;
    }
}

// A resize or a continue after a stop: the terminal's content and modes are
// no longer known, so everything is drawn again.
void Terminal::HandleWakeups() {
    char drain[64];
    while (read(g_wakeRead, drain, sizeof drain) > 0) {
    }
    bool redraw = false;
    if (g_resized) {
        g_resized = 0;
        int oldColumns = columns_, oldRows = rows_;
        ReadSize();
        redraw = oldColumns != columns_ || oldRows != rows_;
    }
    if (g_continued) {
        g_continued = 0;
        redraw = true;
    }
    if (redraw) {
        renderer_.Invalidate();
        noticeShown_ = false;
    }
}

Key Terminal::ReadKey(Screen& screen) {
    for (;;) {
        if (decoder_.HasKey()) return decoder_.Pop();
        if (g_break) return Key{};
        if (g_resized || g_continued) {
            Show(screen);
            continue;
        }
        pollfd fds[2] = {{fd_, POLLIN, 0}, {g_wakeRead, POLLIN, 0}};
        int ready = poll(fds, 2, decoder_.Waiting() ? kEscapeWaitMs : -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            throw ProgramEnd{1};
        }
        if (ready == 0) {
            decoder_.Timeout();
            continue;
        }
        if (fds[1].revents & POLLIN) continue;  // a signal: looked at above
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
            char buffer[4096];
            ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n > 0) {
                decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                throw ProgramEnd{1};  // the terminal has gone away
            }
        }
    }
}

bool Terminal::BreakRequested() { return g_break != 0; }

// An interrupt sent with kill does not flush pending input as the interrupt
// key does, so the typed-ahead keys go here, both the kernel's and ours.
void Terminal::DiscardTypeahead() {
    tcflush(fd_, TCIFLUSH);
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
        } catch (...) {
            terminal->Restore();
            throw;
        }
    }
    terminal->Restore();
    std::exit(status);
}
