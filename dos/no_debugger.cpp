// The stand-in for the debugger in a build that has none yet.
#include "dos/prompt.h"

void RunDebugger(Pc& pc, std::string_view) {
    pc.Print("The debugger of this practice PC is not there yet: DEBUG cannot start.\r\n");
}
