// Pipe to a command through /bin/sh, for the help screen's pager.
#include "platform/platform.h"

#include <cstdio>

static FILE* LinuxOpenWrite(const char* command) { return popen(command, "w"); }
static int LinuxClose(FILE* pipe) { return pclose(pipe); }

const PipeOps linuxPipeOps = {LinuxOpenWrite, LinuxClose};
