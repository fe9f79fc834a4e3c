// The chapter programs this build makes, each with its script.
#pragma once

#include <ostream>
#include <string_view>
#include <vector>

#include "viewer/chapter_viewer.h"

struct BuiltChapter {
    std::string_view program;
    const ChapterScript* script;
};

const std::vector<BuiltChapter>& BuiltChapters();

// Test names and messages show a chapter by its program name.
inline void PrintTo(const BuiltChapter& chapter, std::ostream* out) { *out << chapter.program; }
