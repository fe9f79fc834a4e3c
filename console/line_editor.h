// Buffered line input as DOS gives it: the typed line is echoed at the cursor
// and can be edited with BACKSPACE, ESC and the template keys, which copy from
// the line read before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "console/keys.h"
#include "console/screen.h"

class LineEditor {
public:
    static constexpr std::size_t kMaxLine = 126;

    // Where the echo goes: a glyph at the cursor, which then moves on (to
    // the next row after the last column), and the cursor's controls
    // BACKSPACE (left, never past the row's start), CARRIAGE RETURN and LINE
    // FEED. The course echoes on its screen; the practice PC in its video
    // memory, as its teletype writes.
    class Echo {
    public:
        virtual void PutGlyph(std::uint8_t code) = 0;
        virtual void Act(Control control) = 0;

    protected:
        ~Echo() = default;
    };

    // The keys a line takes. Course: typed characters, BACKSPACE, ESC
    // (which erases the line in place) and the control letters that stand
    // for the template keys; cursor and function keys are ignored. Dos: all
    // of DOS's editing keys besides, with a place in the template of its
    // own: F1 or RIGHT copies one character, F2 and a character copies up
    // to that character, F3 copies the rest, F4 and a character skips up to
    // it, F5 makes the line typed the new template (an @ and a new row),
    // DEL skips one, INS lets what follows go in without taking the
    // template's place, LEFT is BACKSPACE, and ESC shows a backslash and
    // starts the line again on a new row.
    enum class Keys : std::uint8_t { Course, Dos };

    explicit LineEditor(Screen& screen, Keys keys = Keys::Course) : screenEcho_(screen), echo_(screenEcho_), keys_(keys) {}
    LineEditor(Echo& echo, Keys keys) : echo_(echo), keys_(keys) {}
    LineEditor(const LineEditor&) = delete;
    LineEditor& operator=(const LineEditor&) = delete;

    // Starts a new, empty line; the previous one stays as the template.
    void Start();
    // The template the next line edits from, in place of the line before.
    void SetTemplate(std::string line) { previous_ = std::move(line); }
    const std::string& templateLine() const { return previous_; }
    // Whether ENTER echoes a line feed after its carriage return (it does
    // unless told otherwise; DOS's buffered input echoes the return alone).
    void SetLineFeedOnEnter(bool on) { lineFeedOnEnter_ = on; }
    // The most characters the line takes (at most kMaxLine); keys that would
    // go past it are refused.
    void SetLimit(std::size_t limit) { limit_ = limit < kMaxLine ? limit : kMaxLine; }
    // One key; true when it was ENTER and the line is complete.
    bool Feed(const Key& key);
    // The line typed so far, or the line just completed.
    const std::string& line() const { return line_; }
    // Characters refused since the line started because it was full (DOS
    // rings the bell for each).
    int refused() const { return refused_; }
    bool inserting() const { return inserting_; }

private:
    void Append(char c);
    void RemoveLast();
    bool FeedCourse(const Key& key);
    bool FeedDos(const Key& key);
    // Copies from the template up to (not including) its position `end`.
    void CopyTo(std::size_t end);
    // ESC and F5: a mark, a new row, and the line begins again.
    void Restart(char mark);

    class ScreenEcho final : public Echo {
    public:
        ScreenEcho() = default;
        explicit ScreenEcho(Screen& screen) : screen_(&screen) {}
        void PutGlyph(std::uint8_t code) override { screen_->PutGlyph(code); }
        void Act(Control control) override { screen_->Act(control); }

    private:
        Screen* screen_ = nullptr;
    };

    ScreenEcho screenEcho_;  // unused when the editor is given an echo of its own
    Echo& echo_;
    Keys keys_;
    std::string line_;
    std::string previous_;
    std::size_t limit_ = kMaxLine;
    std::size_t place_ = 0;  // where in the template the next character is (Dos)
    bool inserting_ = false;
    std::uint8_t awaiting_ = 0;  // F2 or F4, waiting for its character (Dos)
    int refused_ = 0;
    bool lineFeedOnEnter_ = true;
};
