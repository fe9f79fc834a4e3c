// The scripts of the chapter programs, one per file in this folder.
#pragma once

#include "viewer/chapter_viewer.h"

extern const ChapterScript chapter01Script;
extern const ChapterScript chapter03Script;
extern const ChapterScript chapter04Script;
extern const ChapterScript chapter05Script;
extern const ChapterScript chapter06Script;
extern const ChapterScript chapter07Script;
extern const ChapterScript chapter08Script;
extern const ChapterScript chapter09Script;
extern const ChapterScript chapter10Script;
extern const ChapterScript chapter11Script;
extern const ChapterScript chapter12Script;
extern const ChapterScript chapter13Script;
extern const ChapterScript chapter14Script;
