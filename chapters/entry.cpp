// The whole of a chapter program: the viewer run over its script. The build
// names the script (CHAPTER_SCRIPT) for each program.
#include "chapters/scripts.h"

int main() { RunChapter(CHAPTER_SCRIPT()); }
