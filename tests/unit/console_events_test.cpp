// The console over a scripted device: what it does with the events a device
// reports (a resize, a continue, a break), with keys typed while the screen
// cannot be seen, and with a poll that must not wait.
#include <gtest/gtest.h>

#include "console/console.h"
#include "tests/support/scripted_device.h"

namespace {

int RunRead(Console& console) {
    try {
        console.ReadReplyLine();
        return 0;
    } catch (const ProgramEnd& end) {
        return end.status;
    } catch (const OutOfKeys&) {
        return -1;
    }
}

// Each event that changes what the terminal shows makes the console show the
// screen again, and the line being typed goes on.
TEST(ConsoleEvents, ResizeAndContinueShowTheScreenAgain) {
    for (Input::Kind kind : {Input::Resize, Input::Continue, Input::Redraw}) {
        ScriptedDevice device;
        Console console(device);
        device.Type("ab");
        device.Event(kind);
        device.Type("c\r");
        EXPECT_EQ(RunRead(console), 0);
        // One show before each of the four keys and the event, and one after
        // the event.
        EXPECT_EQ(device.shows, 6) << static_cast<int>(kind);
        EXPECT_EQ(console.screen().RowCodes(1).substr(0, 3), "abc");
    }
}

// A break event ends the read as the break does anywhere: typed-ahead keys
// dropped, "^C" and a line break, status 255.
TEST(ConsoleEvents, ABreakEventEndsTheProgramWith255) {
    ScriptedDevice device;
    Console console(device);
    device.Type("ab");
    device.Event(Input::Break);
    device.Type("cd\r");
    EXPECT_EQ(RunRead(console), 255);
    EXPECT_TRUE(device.discarded);
    EXPECT_EQ(console.screen().RowCodes(1).substr(0, 5), "ab^C ");
    EXPECT_EQ(console.screen().row(), 2);
    EXPECT_EQ(console.screen().column(), 1);
}

// While the device cannot show the screen (a notice stands in its place),
// typed keys are dropped; once it fits again they count.
TEST(ConsoleEvents, KeysTypedWhileTheScreenCannotBeSeenAreDropped) {
    ScriptedDevice device;
    Console console(device);
    device.Type("a");
    device.ResizeTo(false);
    device.Type("xyz\r");
    device.ResizeTo(true);
    device.Type("b\r");
    EXPECT_EQ(RunRead(console), 0);
    EXPECT_EQ(console.screen().RowCodes(1).substr(0, 3), "ab ");
}

// A program that ends without waiting for a key waits until the screen can
// be seen; a break there is a break.
TEST(ConsoleEvents, ShowOnceItFitsWaitsForAFitAndHonoursABreak) {
    {
        ScriptedDevice device;
        device.SetFits(false);
        Console console(device);
        device.Type("q\r");
        device.ResizeTo(true);
        console.ShowOnceItFits();
        EXPECT_EQ(device.reads, 3);  // q and ENTER dropped, then the resize
    }
    {
        ScriptedDevice device;
        device.SetFits(false);
        Console console(device);
        device.Event(Input::Break);
        int status = 0;
        try {
            console.ShowOnceItFits();
        } catch (const ProgramEnd& end) {
            status = end.status;
        }
        EXPECT_EQ(status, 255);
        EXPECT_EQ(console.screen().RowCodes(1).substr(0, 3), "^C ");
    }
}

// A poll returns at once: None with nothing typed, the key when one is there,
// None (having shown the screen again) for a resize.
TEST(ConsoleEvents, PollKeyNeverWaits) {
    ScriptedDevice device;
    Console console(device);
    EXPECT_EQ(console.PollKey().kind, Input::None);
    device.Type("k");
    Input key = console.PollKey();
    EXPECT_EQ(key.kind, Input::KeyPress);
    EXPECT_EQ(key.key, (Key{Key::Char, 'k'}));
    device.Event(Input::Resize);
    int shows = device.shows;
    EXPECT_EQ(console.PollKey().kind, Input::None);
    EXPECT_EQ(device.shows, shows + 2);
    device.Event(Input::Break);
    EXPECT_THROW(console.PollKey(), ProgramEnd);
}

}  // namespace
