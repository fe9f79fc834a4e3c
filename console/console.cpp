#include "console/console.h"

Console::Console(Device& device, const Driver& driver)
    : device_(device), screen_(driver), editor_(screen_) {}

void Console::CheckBreak() {
    if (!device_.BreakRequested()) return;
    device_.DiscardTypeahead();
    screen_.Write("^C");
    screen_.Act(Control::CarriageReturn);
    screen_.Act(Control::LineFeed);
    device_.Show(screen_);
    throw ProgramEnd{255};
}

void Console::ClearScreen() {
    CheckBreak();
    screen_.Clear();
}

void Console::MoveCursor(int column, int row) {
    CheckBreak();
    screen_.MoveCursor(column, row);
}

void Console::WriteText(std::string_view text) {
    CheckBreak();
    screen_.Write(text);
}

void Console::WriteLine(std::string_view text) {
    WriteText(text);
    screen_.Act(Control::CarriageReturn);
    screen_.Act(Control::LineFeed);
}

const std::string& Console::ReadLine() {
    editor_.Start();
    for (;;) {
        CheckBreak();
        device_.Show(screen_);
        Key key = device_.ReadKey(screen_);
        CheckBreak();
        if (editor_.Feed(key)) return editor_.line();
    }
}

std::uint8_t Console::ReadReplyChar() {
    if (ReadLine().empty()) {
        ReadLine();
        return '\r';
    }
    return static_cast<std::uint8_t>(editor_.line()[0]);
}

void Console::ReadReplyLine() { ReadLine(); }
