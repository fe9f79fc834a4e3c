// Buffered line input as DOS gives it: the typed line is echoed at the cursor
// and can be edited with BACKSPACE, ESC and the template keys, which copy from
// the line read before.
#pragma once

#include <cstddef>
#include <string>

#include "console/keys.h"
#include "console/screen.h"

class LineEditor {
public:
    static constexpr std::size_t kMaxLine = 126;

    explicit LineEditor(Screen& screen) : screen_(screen) {}

    // Starts a new, empty line; the previous one stays as the template.
    void Start() { line_.clear(); }
    // Whether ENTER echoes a line feed after its carriage return (it does
    // unless told otherwise; DOS's buffered input echoes the return alone).
    void SetLineFeedOnEnter(bool on) { lineFeedOnEnter_ = on; }
    // One key; true when it was ENTER and the line is complete.
    bool Feed(const Key& key);
    // The line typed so far, or the line just completed.
    const std::string& line() const { return line_; }

private:
    void Append(char c);
    void RemoveLast();

    Screen& screen_;
    std::string line_;
    std::string previous_;
    bool lineFeedOnEnter_ = true;
};
