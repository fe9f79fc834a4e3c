// A command run to its end without a terminal, its standard output and error
// taken apart, and the small file helpers the install and README tests share.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

struct CommandResult {
    int status = -1;  // the exit status, 128 + the signal, or -1 when it had to be killed
    std::string out;
    std::string err;
};

// Runs argv (argv[0] a path) with standard input from /dev/null, in `dir`
// when one is given. A command still running at the deadline is killed.
inline CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& dir = {},
                                std::chrono::seconds deadline = std::chrono::seconds(120)) {
    std::vector<std::string> args = argv;
    std::vector<char*> raw;
    for (auto& a : args) raw.push_back(a.data());
    raw.push_back(nullptr);
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid == 0) {
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGCHLD}) signal(sig, SIG_DFL);
        setsid();  // no controlling terminal: nothing here may reach the tester's
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        execv(raw[0], raw.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    CommandResult result;
    auto end = std::chrono::steady_clock::now() + deadline;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int openPipes = 2;
    bool killed = false;
    while (openPipes > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 && !killed) {
            kill(pid, SIGKILL);
            killed = true;
        }
        if (poll(fds, 2, killed ? 1000 : static_cast<int>(std::min<long long>(left.count(), 1000))) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --openPipes;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (killed) {
        result.status = -1;
    } else if (WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.status = 128 + WTERMSIG(status);
    }
    return result;
}

// What went wrong, for a failure message.
inline std::string Describe(const CommandResult& result) {
    return "status " + std::to_string(result.status) + "\n--- standard output:\n" + result.out +
           "--- standard error:\n" + result.err + "---";
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The lines of a text, without their line ends.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct ListedProgram {
    std::string name;
    std::string about;
    bool operator==(const ListedProgram&) const = default;
};

inline void PrintTo(const ListedProgram& program, std::ostream* out) { *out << program.name << ": " << program.about; }

// The programs of a list in the form of programs.txt: a name, spaces, what it
// teaches; comments and blank lines skipped.
inline std::vector<ListedProgram> ReadProgramList(const std::filesystem::path& path) {
    std::vector<ListedProgram> programs;
    for (const std::string& line : Lines(ReadFile(path))) {
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        std::size_t gap = line.find_first_of(" \t", start);
        std::size_t about = gap == std::string::npos ? gap : line.find_first_not_of(" \t\r", gap);
        if (about == std::string::npos) {
            programs.push_back({line.substr(start, gap - start), ""});
            continue;
        }
        std::size_t last = line.find_last_not_of(" \t\r");
        programs.push_back({line.substr(start, gap - start), line.substr(about, last + 1 - about)});
    }
    return programs;
}
