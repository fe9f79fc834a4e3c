#include "tests/support/pty_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace {

void FeedOutput(const char* bytes, size_t len, void* user) {
    int fd = *static_cast<int*>(user);
    while (len > 0) {
        ssize_t n = write(fd, bytes, len);
        if (n <= 0) return;
        bytes += n;
        len -= static_cast<size_t>(n);
    }
}

}  // namespace

std::string BuiltProgram(const std::string& name) { return std::string(COURSE_BIN_DIR) + "/" + name; }

bool SameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b);
}

PtyProgram::PtyProgram(const std::string& program, Options options) {
    // Everything the child needs is made before fork.
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "TERM=", 5) != 0) envStrings.emplace_back(*e);
    }
    if (!options.term.empty()) envStrings.push_back("TERM=" + options.term);
    std::vector<char*> envp;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    for (auto& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);

    winsize size{};
    size.ws_col = static_cast<unsigned short>(options.columns);
    size.ws_row = static_cast<unsigned short>(options.rows);
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
    tcgetattr(master_, &before_);
    int errPipe[2];
    if (pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
    int outFd = -1;
    if (!options.stdoutToFile.empty()) {
        outFd = open(options.stdoutToFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    int nullFd = open("/dev/null", O_RDWR);

    pid_ = fork();
    if (pid_ == 0) {
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGCHLD, SIGHUP, SIGTSTP})
            signal(sig, SIG_DFL);
        if (options.noTerminal) {
            setsid();
            close(slave);
            dup2(nullFd, 0);
            dup2(nullFd, 1);
        } else {
            close(master_);
            login_tty(slave);
        }
        if (options.stdinFromDevNull) dup2(nullFd, 0);
        if (outFd >= 0) dup2(outFd, 1);
        dup2(errPipe[1], 2);
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(slave);
    close(errPipe[1]);
    stderrPipe_ = errPipe[0];
    fcntl(stderrPipe_, F_SETFL, O_NONBLOCK);
    if (outFd >= 0) close(outFd);
    close(nullFd);
    fcntl(master_, F_SETFL, O_NONBLOCK);

    vt_ = vterm_new(options.rows, options.columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
    vterm_output_set_callback(vt_, FeedOutput, &master_);
}

PtyProgram::~PtyProgram() {
    if (pid_ > 0 && !exited_) {
        kill(pid_, SIGKILL);
        Reap(true);
    }
    if (master_ >= 0) close(master_);
    if (stderrPipe_ >= 0) close(stderrPipe_);
    if (vt_) vterm_free(vt_);
}

void PtyProgram::Reap(bool block) {
    if (exited_ || pid_ <= 0) return;
    int status = 0;
    rusage usage{};
    pid_t r = wait4(pid_, &status, block ? 0 : WNOHANG, &usage);
    if (r == pid_) {
        maxRssKb_ = usage.ru_maxrss;
        if (WIFEXITED(status)) {
            exited_ = true;
            status_ = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            exited_ = true;
            signaled_ = true;
            signal_ = WTERMSIG(status);
            status_ = 128 + signal_;
        }
    }
}

void PtyProgram::Pump(int milliseconds) {
    pollfd p{master_, POLLIN, 0};
    if (master_ < 0) {
        poll(nullptr, 0, milliseconds);
    } else if (poll(&p, 1, milliseconds) > 0) {
        char buffer[65536];
        for (;;) {
            ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) break;  // EAGAIN, or EIO once the child side has closed
            received_ += static_cast<unsigned long long>(n);
            bells_ += static_cast<int>(std::count(buffer, buffer + n, '\a'));
            vterm_input_write(vt_, buffer, static_cast<size_t>(n));
        }
    }
    char errBuffer[4096];
    for (;;) {
        ssize_t n = read(stderrPipe_, errBuffer, sizeof errBuffer);
        if (n <= 0) break;
        stderr_.append(errBuffer, static_cast<size_t>(n));
    }
    Reap(false);
}

const std::string& PtyProgram::stderrText() {
    Pump(0);
    return stderr_;
}

void PtyProgram::Type(const std::string& bytes) {
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = write(master_, data, left);
        if (n > 0) {
            data += n;
            left -= static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            Pump(10);  // the program reads as we drain its output
        } else if (n < 0 && errno != EINTR) {
            return;
        }
    }
}

bool PtyProgram::WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
    auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        Pump(0);
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= end) break;
        Pump(50);
    }
    std::fprintf(stderr, "--- timed out; the screen (cursor at column %d, row %d):\n%s---\n", CursorColumn(),
                 CursorRow(), Screen().c_str());
    return false;
}

bool PtyProgram::WaitForRow(int row, const std::string& text) {
    return WaitFor([&] { return Row(row) == text; });
}

bool PtyProgram::WaitForCursor(int column, int row) {
    return WaitFor([&] { return CursorColumn() == column && CursorRow() == row; });
}

std::string PtyProgram::Row(int row) const {
    int rows = 0, columns = 0;
    vterm_get_size(vt_, &rows, &columns);
    std::string text;
    for (int col = 0; col < columns; ++col) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, col}, &cell);
        uint32_t ch = cell.chars[0] ? cell.chars[0] : ' ';
        if (ch < 0x80) {
            text += static_cast<char>(ch);
        } else if (ch < 0x800) {
            text += static_cast<char>(0xC0 | (ch >> 6));
            text += static_cast<char>(0x80 | (ch & 0x3F));
        } else {
            text += static_cast<char>(0xE0 | (ch >> 12));
            text += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (ch & 0x3F));
        }
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string PtyProgram::Screen() const {
    int rows = 0, columns = 0;
    vterm_get_size(vt_, &rows, &columns);
    std::string all;
    for (int r = 1; r <= rows; ++r) {
        char label[16];
        std::snprintf(label, sizeof label, "%2d|", r);
        all += label + Row(r) + "\n";
    }
    return all;
}

int PtyProgram::CursorColumn() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col + 1;
}

int PtyProgram::CursorRow() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row + 1;
}

int PtyProgram::WaitExit(std::chrono::milliseconds deadline) {
    auto end = std::chrono::steady_clock::now() + deadline;
    while (!exited_ && std::chrono::steady_clock::now() < end) Pump(20);
    Pump(0);
    return exited_ ? status_ : -1;
}

bool PtyProgram::WaitStopped(std::chrono::milliseconds deadline) {
    auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid_), &info, WSTOPPED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_ &&
            (info.si_code == CLD_STOPPED || info.si_code == CLD_TRAPPED)) {
            // Take the stop report so that a later continue is reported anew.
            waitid(P_PID, static_cast<id_t>(pid_), &info, WSTOPPED | WNOHANG);
            return true;
        }
        Pump(20);
    }
    return false;
}

void PtyProgram::DrawOnTerminal(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

void PtyProgram::HangUp() {
    close(master_);
    master_ = -1;
}

termios PtyProgram::ModesNow() const {
    termios now{};
    tcgetattr(master_, &now);
    return now;
}

void PtyProgram::Resize(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &size);
    vterm_set_size(vt_, rows, columns);
}
