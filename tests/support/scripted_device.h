// A console device for tests: keys come from a script (decoded from bytes as
// a terminal would send them), the screen is the model itself, and running out
// of keys stops the program where it waits.
#pragma once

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
        while (decoder_.HasKey()) keys_.push_back(decoder_.Pop());
    }
    // A break arrives once this many more keys have been read.
    void BreakAfter(int keys) { breakAfter_ = keys; }

    void Show(Screen&) override {}
    Key ReadKey(Screen&) override {
        if (keys_.empty()) throw OutOfKeys{};
        Key key = keys_.front();
        keys_.pop_front();
        if (breakAfter_ > 0) --breakAfter_;
        return key;
    }
    bool BreakRequested() override { return breakAfter_ == 0; }
    void DiscardTypeahead() override {
        keys_.clear();
        discarded = true;
    }

    bool discarded = false;

private:
    KeyDecoder decoder_;
    std::deque<Key> keys_;
    int breakAfter_ = -1;
};
