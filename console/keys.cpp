#include "console/keys.h"

#include "console/cp437.h"

namespace {
// A sequence longer than this is no key a terminal sends: it ends as one
// ignored key and the decoder starts afresh.
constexpr int kMaxSequence = 64;
constexpr int kMaxString = 4096;
}  // namespace

Key KeyDecoder::Pop() {
    Key key = keys_.front();
    keys_.pop_front();
    return key;
}

void KeyDecoder::Feed(std::string_view bytes) {
    for (char c : bytes) FeedByte(static_cast<std::uint8_t>(c));
}

void KeyDecoder::Reset() {
    keys_.clear();
    state_ = State::Ground;
    afterCr_ = false;
}

void KeyDecoder::Timeout() {
    if (state_ == State::Escape) {
        Emit(Key::Escape);
    } else if (state_ != State::Ground) {
        Emit(Key::Ignored);
    }
    state_ = State::Ground;
}

void KeyDecoder::FeedByte(std::uint8_t byte) {
    bool wasAfterCr = afterCr_;
    afterCr_ = false;
    switch (state_) {
        case State::Ground:
            if (byte == '\n' && wasAfterCr) return;
            Ground(byte);
            return;
        case State::Escape:
            sequenceLength_ = 1;
            if (byte == '[') {
                state_ = State::Csi;
            } else if (byte == 'O') {
                state_ = State::Ss3;
            } else if (byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X') {
                state_ = State::String;
            } else if (byte == 0x1B) {
                Emit(Key::Escape);  // the first ESC stood alone; this one may start a sequence
            } else if (byte < 0x20 || byte >= 0x80) {
                // ESC then ENTER (or any other key) typed within the wait is ESC, then that key.
                Emit(Key::Escape);
                state_ = State::Ground;
                Ground(byte);
            } else {
                Emit(Key::Ignored);  // ESC and a character: an Alt key
                state_ = State::Ground;
            }
            return;
        case State::Csi:
        case State::CsiLinux:
        case State::Ss3:
            if (state_ == State::Csi && sequenceLength_ == 1 && byte == '[') {
                state_ = State::CsiLinux;  // ESC [ [ A: the Linux console's F1 to F5
                ++sequenceLength_;
                return;
            }
            if (byte >= 0x40 && byte <= 0x7E && (state_ != State::CsiLinux || sequenceLength_ >= 2)) {
                Emit(Key::Ignored);
                state_ = State::Ground;
                return;
            }
            if (byte >= 0x20 && byte <= 0x3F && ++sequenceLength_ < kMaxSequence) return;
            // Not part of any sequence: the sequence ends here as an ignored
            // key and the byte counts on its own.
            Emit(Key::Ignored);
            state_ = State::Ground;
            Ground(byte);
            return;
        case State::String:
            if (byte == 0x07) {
                Emit(Key::Ignored);
                state_ = State::Ground;
            } else if (byte == 0x1B) {
                state_ = State::StringEscape;
            } else if (++sequenceLength_ >= kMaxString) {
                Emit(Key::Ignored);
                state_ = State::Ground;
            }
            return;
        case State::StringEscape:
            Emit(Key::Ignored);
            state_ = State::Ground;
            if (byte != '\\') FeedByte(byte);
            return;
        case State::Utf8:
            if ((byte & 0xC0) != 0x80) {
                Emit(Key::Ignored);  // a cut-off character
                state_ = State::Ground;
                Ground(byte);
                return;
            }
            utf8_ = (utf8_ << 6) | (byte & 0x3Fu);
            if (--utf8Left_ > 0) return;
            state_ = State::Ground;
            {
                // Overlong forms, surrogates and values past U+10FFFF are no characters.
                static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
                bool valid = utf8_ >= kLeast[utf8Length_] && utf8_ <= 0x10FFFF &&
                             !(utf8_ >= 0xD800 && utf8_ <= 0xDFFF);
                // A glyph below 32 (the male sign, say) is no control key.
                std::uint8_t code = 0;
                if (valid) code = cp437::FromUnicode(utf8_).value_or(0);
                if (code >= 32) {
                    Emit(Key::Char, code);
                } else {
                    Emit(Key::Ignored);
                }
            }
            return;
    }
}

void KeyDecoder::Ground(std::uint8_t byte) {
    if (byte == 0x1B) {
        state_ = State::Escape;
    } else if (byte == '\r') {
        afterCr_ = true;
        Emit(Key::Enter);
    } else if (byte == '\n') {
        Emit(Key::Enter);
    } else if (byte == 0x08 || byte == 0x7F) {
        Emit(Key::Backspace);
    } else if (byte >= 0x01 && byte <= 0x1A) {
        Emit(Key::Control, static_cast<std::uint8_t>('A' + byte - 1));
    } else if (byte >= 0x20 && byte < 0x7F) {
        Emit(Key::Char, byte);
    } else if (byte >= 0xC2 && byte <= 0xF4) {
        state_ = State::Utf8;
        utf8Length_ = byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        utf8Left_ = utf8Length_ - 1;
        utf8_ = byte & (byte < 0xE0 ? 0x1Fu : byte < 0xF0 ? 0x0Fu : 0x07u);
    } else {
        Emit(Key::Ignored);  // NUL, 0x1C to 0x1F, a stray continuation or invalid byte
    }
}
