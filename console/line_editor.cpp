#include "console/line_editor.h"

void LineEditor::Start() {
    line_.clear();
    place_ = 0;
    inserting_ = false;
    awaiting_ = 0;
    refused_ = 0;
}

void LineEditor::Append(char c) {
    if (line_.size() >= limit_) {
        ++refused_;
        return;
    }
    line_ += c;
    echo_.PutGlyph(static_cast<std::uint8_t>(c));
}

// The echo of a removal: cursor left, a space over the character, left again.
void LineEditor::RemoveLast() {
    if (line_.empty()) return;
    line_.pop_back();
    echo_.Act(Control::Backspace);
    echo_.PutGlyph(' ');
    echo_.Act(Control::Backspace);
}

bool LineEditor::Feed(const Key& key) {
    if (key.kind == Key::Enter) {
        echo_.Act(Control::CarriageReturn);
        if (lineFeedOnEnter_) echo_.Act(Control::LineFeed);
        previous_ = line_;
        return true;
    }
    return keys_ == Keys::Dos ? FeedDos(key) : FeedCourse(key);
}

bool LineEditor::FeedCourse(const Key& key) {
    switch (key.kind) {
        case Key::Char: Append(static_cast<char>(key.code)); break;
        case Key::Backspace: RemoveLast(); break;
        case Key::Escape:
            while (!line_.empty()) RemoveLast();
            break;
        case Key::Control:
            if (key.code == 'S') {
                RemoveLast();
            } else if (key.code == 'A') {
                while (!line_.empty()) RemoveLast();
            } else if (key.code == 'D') {
                if (line_.size() < previous_.size()) Append(previous_[line_.size()]);
            } else if (key.code == 'F') {
                while (line_.size() < previous_.size() && line_.size() < limit_) Append(previous_[line_.size()]);
            }
            break;
        case Key::Enter:
        case Key::Ignored:
        case Key::Special:
        case Key::Alt: break;
    }
    return false;
}

void LineEditor::CopyTo(std::size_t end) {
    while (place_ < end && place_ < previous_.size() && line_.size() < limit_) Append(previous_[place_++]);
}

void LineEditor::Restart(char mark) {
    echo_.PutGlyph(static_cast<std::uint8_t>(mark));
    echo_.Act(Control::CarriageReturn);
    echo_.Act(Control::LineFeed);
    line_.clear();
    place_ = 0;
    inserting_ = false;
}

bool LineEditor::FeedDos(const Key& key) {
    // The character after F2 or F4: where in the template to copy or skip to,
    // its first place after the one the template is at.
    if (awaiting_) {
        std::uint8_t which = awaiting_;
        awaiting_ = 0;
        if (key.kind == Key::Char) {
            std::size_t at = place_ + 1 <= previous_.size() ? previous_.find(static_cast<char>(key.code), place_ + 1)
                                                            : std::string::npos;
            if (at != std::string::npos) {
                if (which == Key::F2) {
                    CopyTo(at);
                } else {
                    place_ = at;
                }
            }
            return false;
        }
    }
    Key k = key;
    // The control letters stand for keys a terminal may lack.
    if (k.kind == Key::Control) {
        switch (k.code) {
            case 'S': k = Key{Key::Backspace}; break;
            case 'A': k = Key{Key::Escape}; break;
            case 'D': k = SpecialKey(Key::F1); break;
            case 'F': k = SpecialKey(Key::F3); break;
            default: return false;
        }
    }
    // The PC's keys with SHIFT, Ctrl or Alt held are other keys.
    if (k.kind == Key::Special && k.modifiers != 0) return false;
    switch (k.kind) {
        case Key::Char:
            if (line_.size() >= limit_) {
                ++refused_;
                break;
            }
            Append(static_cast<char>(k.code));
            if (!inserting_) ++place_;
            break;
        case Key::Backspace:
            if (!line_.empty()) {
                RemoveLast();
                if (place_ > 0) --place_;
            }
            break;
        case Key::Escape: Restart('\\'); break;
        case Key::Special:
            switch (k.code) {
                case Key::Left:
                    if (!line_.empty()) {
                        RemoveLast();
                        if (place_ > 0) --place_;
                    }
                    break;
                case Key::Right:
                case Key::F1: CopyTo(place_ + 1); break;
                case Key::F2:
                case Key::F4: awaiting_ = k.code; break;
                case Key::F3: CopyTo(previous_.size()); break;
                case Key::F5: {
                    std::string typed = line_;
                    Restart('@');
                    previous_ = typed;
                    break;
                }
                case Key::Delete:
                    if (place_ < previous_.size()) ++place_;
                    break;
                case Key::Insert: inserting_ = !inserting_; break;
                default: break;
            }
            break;
        case Key::Enter:
        case Key::Control:
        case Key::Ignored:
        case Key::Alt: break;
    }
    return false;
}
