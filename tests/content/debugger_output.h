// Moved to tests/support, where the disk tests share it.
#pragma once

#include "tests/support/debugger_output.h"
