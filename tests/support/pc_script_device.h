// The practice PC's console device in a test: keys and events come from a
// script, each key decoded from the bytes a terminal sends, and each with the
// moment it is typed at:
//   - when the PC waits for a key (Type): it comes to a wait only, as if
//     typed at that moment, and stays in the terminal meanwhile;
//   - after the guest has run a number of instructions (TypeAfter): from
//     then on any look at the device finds it, a poll as well as a wait;
//   - at the next look (TypeAtPoll): the first look that comes, a poll
//     (INT 16h 01, the running PC's look between two slices) or a wait.
// A wait takes the next key in the script whatever its moment: the guest
// runs no instruction while the PC waits, so the key comes during the wait.
// Events (a break) reach the PC at the first look, waiting or not. The keys
// come in the order they were scripted: a key not yet due holds back the
// ones after it, as on a keyboard.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string_view>
#include <utility>

#include "console/console.h"
#include "console/keys.h"

// Thrown when the PC waits for a key and the script has none left.
struct PcOutOfKeys {};

class PcScriptDevice : public Device {
public:
    // Where the device learns how many instructions the guest has run (the
    // CPU's count); without it, keys typed after instructions come only to
    // a wait.
    void CountInstructionsWith(std::function<std::uint64_t()> count) { count_ = std::move(count); }

    void Type(std::string_view bytes) { Queue(bytes, When::AtWait, 0); }
    // These keys are typed once the guest has run `instructions` more than
    // it has run now.
    void TypeAfter(std::uint64_t instructions, std::string_view bytes) {
        Queue(bytes, When::AfterInstructions, Instructions() + instructions);
    }
    void TypeAtPoll(std::string_view bytes) { Queue(bytes, When::AtLook, 0); }
    void Break() { script_.push_back(Entry{Input{Input::Break, Key{}}, When::AtLook, 0}); }

    bool Show(Screen&) override {
        ++shows;
        return true;
    }
    Input ReadKey(int timeoutMs) override {
        // No look from under the CPU's Run (console/console.h).
        if (NoWaitZone::Inside()) {
            std::fputs("the device was looked at from under the CPU's Run\n", stderr);
            std::abort();
        }
        ++looks;
        if (script_.empty()) {
            if (timeoutMs != kForever) return Input{};
            throw PcOutOfKeys{};
        }
        if (timeoutMs != kForever && !Due(script_.front())) return Input{};
        Input input = script_.front().input;
        script_.pop_front();
        return input;
    }
    bool BreakRequested() override { return false; }
    void DiscardTypeahead() override {}

    // Keys and events still in the script.
    std::size_t left() const { return script_.size(); }

    int shows = 0;
    int looks = 0;  // every ReadKey, waiting or not

private:
    enum class When : std::uint8_t { AtWait, AfterInstructions, AtLook };
    struct Entry {
        Input input;
        When when;
        std::uint64_t at;  // the instruction count it is due at
    };

    std::uint64_t Instructions() const { return count_ ? count_() : 0; }
    bool Due(const Entry& entry) const {
        switch (entry.when) {
            case When::AtWait: return entry.input.kind != Input::KeyPress;
            case When::AfterInstructions: return count_ && Instructions() >= entry.at;
            case When::AtLook: return true;
        }
        return false;
    }
    void Queue(std::string_view bytes, When when, std::uint64_t at) {
        decoder_.Feed(bytes);
        decoder_.Timeout();
        while (decoder_.HasKey()) script_.push_back(Entry{Input{Input::KeyPress, decoder_.Pop()}, when, at});
    }

    KeyDecoder decoder_;
    std::deque<Entry> script_;
    std::function<std::uint64_t()> count_;
};
