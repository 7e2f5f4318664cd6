// TODO: placeholder until the real listing lands.
#include "platform/platform.h"
static int StubOpen(const char*, DirSearch*) { return PERR_INVALID; }
static int StubNext(DirSearch*, DirEntry*) { return 1; }
static int StubClose(DirSearch*) { return 0; }
const DirListOps linuxDirListOps = {StubOpen, StubNext, StubClose};
