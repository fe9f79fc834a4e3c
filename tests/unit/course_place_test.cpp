// The place in the course as its file holds it: what is written reads back
// the same, and any text that is not a whole place of ours reads as none.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pc/course_place.h"

namespace {

TEST(CoursePlace, ReadsBackAsWritten) {
    CoursePlace place;
    place.chapter = 11;
    place.page = 3;
    place.answers = {Key{Key::Char, 'T'}, Key{Key::Enter, 0}, Key{Key::Backspace, 0}, Key{Key::Char, 0xE1},
                     Key{Key::Control, 'F'}, Key{Key::Escape, 0}};
    place.pages = {{1, 0}, {6, 4}, {11, 3}};
    auto read = ParsePlace(PlaceText(place));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, place);
    EXPECT_EQ(ParsePlace(PlaceText(CoursePlace{})), CoursePlace{});
}

TEST(CoursePlace, ADamagedTextIsNoPlace) {
    std::string whole = PlaceText(CoursePlace{6, 2, {Key{Key::Char, 'T'}}, {{6, 2}}});
    std::vector<std::string> damaged = {
        "",
        whole.substr(0, whole.size() - 1),           // the last line break lost
        whole.substr(0, whole.size() / 2),           // cut in two
        "debug-course place 2" + whole.substr(20),   // another version
        "debug-course place 1\nchapter 2\npage 0\nanswers \nend\n",    // no chapter 2
        "debug-course place 1\nchapter 15\npage 0\nanswers \nend\n",
        "debug-course place 1\nchapter 6\npage -1\nanswers \nend\n",
        "debug-course place 1\nchapter 6\npage 99999999\nanswers \nend\n",
        "debug-course place 1\nchapter 6\npage 0\nanswers 005\nend\n",  // half a key
        "debug-course place 1\nchapter 6\npage 0\nanswers 0010\nend\n",  // a character below 32
        "debug-course place 1\nchapter 6\npage 0\nanswers 0900\nend\n",  // no such kind
        "debug-course place 1\nchapter 6\npage 0\nanswers \nread 6\nend\n",
        "debug-course place 1\nchapter 6\npage 0\nanswers \nread 2 0\nend\n",
        "debug-course place 1\nchapter 6\npage 0\nanswers \nsomething else\nend\n",
        "debug-course place 1\r\nchapter 6\r\npage 0\r\nanswers \r\nend\r\n",
        std::string(70000, 'x'),
    };
    for (const std::string& text : damaged) EXPECT_FALSE(ParsePlace(text)) << text;
}

// The file itself: a place saved is the place loaded, and whatever else
// stands at its name (nothing, a folder, a pipe no one writes to, a file
// longer than any place) is a fresh start, found without waiting.
TEST(CoursePlace, LoadsWhatWasSavedAndNothingElse) {
    std::string folder = (std::filesystem::temp_directory_path() / "course_place_XXXXXX").string();
    ASSERT_TRUE(mkdtemp(folder.data()));
    const std::filesystem::path base = folder;

    CoursePlace place{9, 4, {Key{Key::Char, 'E'}, Key{Key::Enter, 0}}, {{3, 1}, {9, 4}}};
    ASSERT_TRUE(SavePlace(base / "state" / "place", place));
    EXPECT_EQ(LoadPlace(base / "state" / "place"), place);

    std::filesystem::create_directory(base / "folder");
    ASSERT_EQ(mkfifo((base / "pipe").c_str(), 0600), 0);
    {
        std::ofstream big(base / "big");
        big << PlaceText(place) << std::string(70000, '\n');
    }
    for (const char* name : {"none", "folder", "pipe", "big"}) {
        // On a thread of its own, so that a load that waits fails the test
        // in place of stopping it.
        auto loaded = std::make_shared<std::promise<CoursePlace>>();
        std::future<CoursePlace> result = loaded->get_future();
        std::thread([loaded, file = base / name] { loaded->set_value(LoadPlace(file)); }).detach();
        ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready) << name;
        EXPECT_EQ(result.get(), CoursePlace{}) << name;
    }
    std::filesystem::remove_all(base);
}

}  // namespace
