// The scripts of the chapter programs, one per file in this folder. Each is
// made at its first use, so that a program that holds them all (pc, for
// the course over the PC) makes none of them as it starts.
#pragma once

#include "viewer/chapter_viewer.h"

const ChapterScript& chapter01Script();
const ChapterScript& chapter03Script();
const ChapterScript& chapter04Script();
const ChapterScript& chapter05Script();
const ChapterScript& chapter06Script();
const ChapterScript& chapter07Script();
const ChapterScript& chapter08Script();
const ChapterScript& chapter09Script();
const ChapterScript& chapter10Script();
const ChapterScript& chapter11Script();
const ChapterScript& chapter12Script();
const ChapterScript& chapter13Script();
const ChapterScript& chapter14Script();
