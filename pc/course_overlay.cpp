#include "pc/course_overlay.h"

#include <deque>
#include <utility>
#include <vector>

#include "chapters/scripts.h"

namespace {

using Clock = std::chrono::steady_clock;

// Thrown out of the page's reads to close the page: F9, or a break.
struct ClosePage {};

// More keys than a page's quiz answers need: past this the answers are not
// kept, and the page asks its questions again when it is shown again.
constexpr std::size_t kMaxRecorded = 4096;

// The keys the page reads: first the answers kept for it, typed again
// without being drawn one by one, then the terminal's. F9 and a break close
// the page; every other key is the page's own. The keys typed at the quiz
// items are recorded so that the page can be shown again as it stood.
class PageKeys : public Device {
public:
    PageKeys(Device& terminal, const std::vector<Key>& replay, const std::function<bool()>& tooShort)
        : terminal_(terminal), replay_(replay.begin(), replay.end()), tooShort_(tooShort) {}

    void StartRecording() {
        recorded_.clear();
        recording_ = true;
    }
    // The page's prompt shows: the answers are complete, and whatever is
    // left of the kept keys belongs to no question of this page.
    std::vector<Key> StopRecording() {
        recording_ = false;
        replay_.clear();
        return recorded_;
    }
    bool recording() const { return recording_; }
    // Keys to type again first: the answers of a page shown once more.
    void Replay(const std::vector<Key>& keys) { replay_.assign(keys.begin(), keys.end()); }
    const std::vector<Key>& recorded() const { return recorded_; }

    bool Show(Screen& screen) override { return replay_.empty() ? terminal_.Show(screen) : true; }
    Input ReadKey(int timeoutMs) override {
        if (!replay_.empty()) {
            Key key = replay_.front();
            replay_.pop_front();
            Record(key);
            return Input{Input::KeyPress, key};
        }
        Input input = terminal_.ReadKey(timeoutMs);
        if (input.kind == Input::Break) throw ClosePage{};
        if (input.kind == Input::Resize && tooShort_ && tooShort_()) throw ClosePage{};
        if (input.kind == Input::KeyPress) {
            if (IsCourseKey(input.key)) throw ClosePage{};
            Record(input.key);
        }
        return input;
    }
    // A break closes the page; it never ends the program under it.
    bool BreakRequested() override { return false; }
    void DiscardTypeahead() override { terminal_.DiscardTypeahead(); }

private:
    void Record(const Key& key) {
        if (!recording_) return;
        if (recorded_.size() >= kMaxRecorded) {
            recording_ = false;
            recorded_.clear();
            return;
        }
        recorded_.push_back(key);
    }

    Device& terminal_;
    std::deque<Key> replay_;
    const std::function<bool()>& tooShort_;
    std::vector<Key> recorded_;
    bool recording_ = false;
};

}  // namespace

const ChapterScript* CourseChapter(int number) {
    switch (number) {
        case 1: return &chapter01Script();
        case 3: return &chapter03Script();
        case 4: return &chapter04Script();
        case 5: return &chapter05Script();
        case 6: return &chapter06Script();
        case 7: return &chapter07Script();
        case 8: return &chapter08Script();
        case 9: return &chapter09Script();
        case 10: return &chapter10Script();
        case 11: return &chapter11Script();
        case 12: return &chapter12Script();
        case 13: return &chapter13Script();
        case 14: return &chapter14Script();
        default: return nullptr;
    }
}

int ChapterNamed(std::string_view reply) {
    while (!reply.empty() && reply.front() == ' ') reply.remove_prefix(1);
    while (!reply.empty() && reply.back() == ' ') reply.remove_suffix(1);
    if (reply.empty() || reply.size() > 2) return 0;
    int number = 0;
    for (char c : reply) {
        if (c < '0' || c > '9') return 0;
        number = number * 10 + (c - '0');
    }
    return CourseChapter(number) ? number : 0;
}

CourseOverlay::CourseOverlay(Device& terminal, std::filesystem::path placeFile)
    : terminal_(terminal), placeFile_(std::move(placeFile)), place_(LoadPlace(placeFile_)) {
    if (!CourseChapter(place_.chapter)) place_ = CoursePlace{};
}

void CourseOverlay::OpenAtStart(int chapter) {
    if (!CourseChapter(chapter)) return;
    if (chapter != place_.chapter || place_.page != 0) place_.answers.clear();
    place_.chapter = chapter;
    place_.page = 0;
    openAtStart_ = true;
}

void CourseOverlay::Save() {
    if (!placeFile_.empty()) SavePlace(placeFile_, place_);
}

Input CourseOverlay::ReadKey(int timeoutMs) {
    if (openAtStart_) {
        openAtStart_ = false;
        Open();
        return Input{Input::Redraw, Key{}};
    }
    Input input = terminal_.ReadKey(timeoutMs);
    if (input.kind == Input::KeyPress && IsCourseKey(input.key)) {
        if (notice_ && notice_()) return Input{};
        Open();
        return Input{Input::Redraw, Key{}};
    }
    return input;
}

namespace {

// Said in place of the page on a terminal of 24 rows.
constexpr std::string_view kTooShort = "The course's pages need 25 rows; this terminal has 24. Enlarge it, then F9.";
static_assert(kTooShort.size() <= 80);

// The page of exercises: what CHECK lists, drawn as a chapter's last page.
Page ExercisePage(const std::vector<std::string>& rows) {
    Page page{PromptKind::LastPage, {}};
    page.items.push_back(TextLine{"The course's exercises that leave a result on drive A:, and which are done"});
    page.items.push_back(TextLine{"(CHECK at the A> prompt lists them too):"});
    page.items.push_back(BlankLine{});
    for (const std::string& row : rows) page.items.push_back(TextLine{std::string_view(row).substr(0, kMaxTextLine)});
    page.items.push_back(BlankLine{});
    page.items.push_back(TextLine{"B goes back to the page you were reading; a chapter's number (6) to that"});
    page.items.push_back(TextLine{"chapter.  At any page of the course, E shows this list."});
    return page;
}

bool IsExercisesReply(std::string_view reply) {
    while (!reply.empty() && reply.back() == ' ') reply.remove_suffix(1);
    while (!reply.empty() && reply.front() == ' ') reply.remove_prefix(1);
    return reply == "E" || reply == "e";
}

}  // namespace

void CourseOverlay::Open() {
    if (tooShort_ && tooShort_()) {
        if (say_) say_(std::string(kTooShort));
        return;
    }
    const Clock::time_point began = Clock::now();
    shown_ = true;
    PageKeys keys(terminal_, place_.answers, tooShort_);
    Console console(keys);
    try {
        for (;;) {
            const ChapterScript* script = CourseChapter(place_.chapter);
            if (place_.page >= script->pages.size()) {
                place_.page = 0;
                place_.answers.clear();
            }
            int next = 0;
            bool exercises = false;
            ChapterRun run;
            run.page = place_.page;
            run.onPage = [&](std::size_t page) {
                keys.StartRecording();
                if (page != place_.page) {
                    place_.page = page;
                    place_.answers.clear();
                }
                place_.pages[place_.chapter] = page;
                Save();
            };
            run.onPrompt = [&](std::size_t) {
                place_.answers = keys.StopRecording();
                Save();
            };
            run.onOtherReply = [&](std::string_view reply) {
                next = ChapterNamed(reply);
                exercises = next == 0 && exerciseRows_ && IsExercisesReply(reply);
                return next != 0 || exercises;
            };
            RunChapter(console, *script, run);
            keys.StopRecording();
            while (exercises) {
                // The list, until B back to the page, Q, or a chapter.
                exercises = false;
                std::vector<std::string> rows = exerciseRows_();
                ChapterScript list{{ExercisePage(rows)}};
                bool back = false;
                ChapterRun listRun;
                listRun.onOtherReply = [&](std::string_view reply) {
                    next = ChapterNamed(reply);
                    back = next == 0 && (reply.substr(0, 1) == "B" || reply.substr(0, 1) == "b");
                    exercises = next == 0 && !back && IsExercisesReply(reply);
                    return next != 0 || back || exercises;
                };
                RunChapter(console, list, listRun);
                if (back) {
                    keys.Replay(place_.answers);
                    next = place_.chapter;
                }
            }
            if (next == 0) break;  // Q
            if (next != place_.chapter) {
                // Another chapter, at the page last read there.
                place_.chapter = next;
                auto read = place_.pages.find(next);
                place_.page = read == place_.pages.end() ? 0 : read->second;
                place_.answers.clear();
            }
        }
    } catch (const ClosePage&) {
        if (keys.recording()) place_.answers = keys.recorded();
    }
    Save();
    shown_ = false;
    if (tooShort_ && tooShort_() && say_) say_(std::string(kTooShort));
    if (held_) held_(Clock::now() - began);
}
