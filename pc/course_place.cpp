#include "pc/course_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::string_view kHeader = "debug-course place 1";
// More than any page's quiz answers need; a longer list is no place of ours.
constexpr std::size_t kMaxAnswerKeys = 4096;
constexpr std::size_t kMaxFile = 64 * 1024;

// A key as two bytes in hexadecimal: its kind, then its code.
constexpr char kHex[] = "0123456789abcdef";

std::optional<int> HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return std::nullopt;
}

bool ValidKey(const Key& key) {
    switch (key.kind) {
        case Key::Char: return key.code >= 32;
        case Key::Enter:
        case Key::Backspace:
        case Key::Escape: return key.code == 0;
        case Key::Control: return (key.code >= 'A' && key.code <= 'Z') || std::string_view("@[\\]^_").find(static_cast<char>(key.code)) != std::string_view::npos;
        case Key::Special: return key.code >= Key::Up && key.code <= Key::Pause;
        case Key::Alt: return key.code >= 32 && key.code < 127;
        case Key::Ignored: return key.code == 0;
    }
    return false;
}

std::optional<long> Number(std::string_view text, long max) {
    if (text.empty() || text.size() > 6) return std::nullopt;
    long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n > max) return std::nullopt;
    return n;
}

bool IsChapter(long n) { return n == 1 || (n >= 3 && n <= 14); }

}  // namespace

std::string PlaceText(const CoursePlace& place) {
    std::string out(kHeader);
    out += "\nchapter " + std::to_string(place.chapter);
    out += "\npage " + std::to_string(place.page);
    out += "\nanswers ";
    for (const Key& key : place.answers) {
        for (std::uint8_t byte : {static_cast<std::uint8_t>(key.kind), key.code}) {
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    for (const auto& [chapter, page] : place.pages) out += "\nread " + std::to_string(chapter) + " " + std::to_string(page);
    out += "\nend\n";
    return out;
}

std::optional<CoursePlace> ParsePlace(std::string_view text) {
    if (text.size() > kMaxFile) return std::nullopt;
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        if (end == std::string_view::npos) return std::nullopt;  // cut short
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    if (lines.size() < 5 || lines.front() != kHeader || lines.back() != "end") return std::nullopt;
    auto field = [](std::string_view line, std::string_view name) -> std::optional<std::string_view> {
        if (line.size() < name.size() + 1 || line.substr(0, name.size()) != name || line[name.size()] != ' ')
            return std::nullopt;
        return line.substr(name.size() + 1);
    };
    CoursePlace place;
    auto chapter = field(lines[1], "chapter");
    auto page = field(lines[2], "page");
    auto answers = field(lines[3], "answers");
    if (!chapter || !page || !answers) return std::nullopt;
    auto chapterNumber = Number(*chapter, 99);
    auto pageNumber = Number(*page, 999);
    if (!chapterNumber || !IsChapter(*chapterNumber) || !pageNumber) return std::nullopt;
    place.chapter = static_cast<int>(*chapterNumber);
    place.page = static_cast<std::size_t>(*pageNumber);
    if (answers->size() % 4 != 0 || answers->size() / 4 > kMaxAnswerKeys) return std::nullopt;
    for (std::size_t i = 0; i < answers->size(); i += 4) {
        int digits[4];
        for (int d = 0; d < 4; ++d) {
            auto digit = HexDigit((*answers)[i + static_cast<std::size_t>(d)]);
            if (!digit) return std::nullopt;
            digits[d] = *digit;
        }
        int kind = digits[0] * 16 + digits[1];
        if (kind > Key::Alt) return std::nullopt;
        Key key{static_cast<Key::Kind>(kind), static_cast<std::uint8_t>(digits[2] * 16 + digits[3])};
        if (!ValidKey(key)) return std::nullopt;
        place.answers.push_back(key);
    }
    for (std::size_t i = 4; i + 1 < lines.size(); ++i) {
        auto read = field(lines[i], "read");
        if (!read) return std::nullopt;
        std::size_t space = read->find(' ');
        if (space == std::string_view::npos) return std::nullopt;
        auto readChapter = Number(read->substr(0, space), 99);
        auto readPage = Number(read->substr(space + 1), 999);
        if (!readChapter || !IsChapter(*readChapter) || !readPage) return std::nullopt;
        place.pages[static_cast<int>(*readChapter)] = static_cast<std::size_t>(*readPage);
    }
    return place;
}

std::filesystem::path DefaultPlaceFile() {
#ifdef __EMSCRIPTEN__
    // In a web page only the folder above the drive is kept in the browser:
    // the place goes there, beside the drive (never in it).
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return {};
    return std::filesystem::path(home) / ".local" / "share" / "debug-course" / "place";
#else
    const char* state = std::getenv("XDG_STATE_HOME");
    std::filesystem::path folder;
    if (state && state[0] == '/') {
        folder = state;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') return {};
        folder = std::filesystem::path(home) / ".local" / "state";
    }
    return folder / "debug-course" / "place";
#endif
}

CoursePlace LoadPlace(const std::filesystem::path& file) {
    if (file.empty()) return {};
    // Read with the system's own calls: pc reads this file as it starts, and
    // a file stream would set up the C++ library's locale machinery for it.
    // Only a regular file is read; anything else in its place (a folder, a
    // pipe no one writes to) is no place, and opening it never waits.
    int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        text.resize(kMaxFile + 1);
        std::size_t got = 0;
        while (got < text.size()) {
            ssize_t n = read(fd, text.data() + got, text.size() - got);
            if (n > 0) {
                got += static_cast<std::size_t>(n);
            } else if (n == 0 || errno != EINTR) {
                break;
            }
        }
        text.resize(got);
    }
    close(fd);
    return ParsePlace(text).value_or(CoursePlace{});
}

bool SavePlace(const std::filesystem::path& file, const CoursePlace& place) {
    if (file.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return false;
    std::string text = PlaceText(place);
    std::string temporary = (file.parent_path() / (file.filename().string() + ".XXXXXX")).string();
    int fd = mkstemp(temporary.data());
    if (fd < 0) return false;
    bool ok = true;
    const char* data = text.data();
    std::size_t left = text.size();
    while (ok && left > 0) {
        ssize_t n = write(fd, data, left);
        if (n > 0) {
            data += n;
            left -= static_cast<std::size_t>(n);
        } else if (!(n < 0 && errno == EINTR)) {
            ok = false;
        }
    }
    if (ok && fsync(fd) != 0) ok = false;
    if (close(fd) != 0) ok = false;
    if (ok && std::rename(temporary.c_str(), file.c_str()) != 0) ok = false;
    if (!ok) unlink(temporary.c_str());
    return ok;
}
