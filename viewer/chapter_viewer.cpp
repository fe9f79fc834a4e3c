#include "viewer/chapter_viewer.h"
