// A console device for tests: keys and events come from a script (keys
// decoded from bytes as a terminal would send them), the screen is the model
// itself, and running out of script stops the program where it waits.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/keys.h"

// Thrown when the program waits for a key and the script has none left.
struct OutOfKeys {};

class ScriptedDevice : public Device {
public:
    // Queues the keys that these bytes decode to.
    void Type(std::string_view bytes) {
        decoder_.Feed(bytes);
        decoder_.Timeout();
        while (decoder_.HasKey()) script_.push_back(Input{Input::KeyPress, decoder_.Pop()});
    }
    // Queues an event (a resize, a continue, a break) after the keys so far.
    void Event(Input::Kind kind) { script_.push_back(Input{kind, Key{}}); }
    // A resize to a terminal that does or does not fit: from then on Show
    // shows nothing, or the screen again.
    void ResizeTo(bool fits) {
        script_.push_back(Input{Input::Resize, Key{}});
        fitsAfter_.push_back(fits);
    }
    // A break arrives once this many more keys have been read.
    void BreakAfter(int keys) { breakAfter_ = keys; }
    // Whether the screen can be shown from the start.
    void SetFits(bool fits) { fits_ = fits; }

    bool Show(Screen&) override {
        ++shows;
        return fits_;
    }
    Input ReadKey(int timeoutMs) override {
        // No look from under the CPU's Run (console/console.h).
        if (NoWaitZone::Inside()) {
            std::fputs("the device was looked at from under the CPU's Run\n", stderr);
            std::abort();
        }
        ++reads;
        if (script_.empty()) {
            if (timeoutMs == 0) return Input{};
            throw OutOfKeys{};
        }
        Input input = script_.front();
        script_.pop_front();
        if (input.kind == Input::KeyPress && breakAfter_ > 0) --breakAfter_;
        if (input.kind == Input::Break) breakAfter_ = 0;
        if (input.kind == Input::Resize && !fitsAfter_.empty()) {
            fits_ = fitsAfter_.front();
            fitsAfter_.pop_front();
        }
        return input;
    }
    bool BreakRequested() override { return breakAfter_ == 0; }
    void DiscardTypeahead() override {
        script_.clear();
        discarded = true;
    }

    bool discarded = false;
    int shows = 0;
    int reads = 0;

private:
    KeyDecoder decoder_;
    std::deque<Input> script_;
    std::deque<bool> fitsAfter_;
    int breakAfter_ = -1;
    bool fits_ = true;
};
