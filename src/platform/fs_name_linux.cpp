// TODO: placeholder until the real mount-table lookup lands.
#include "platform/platform.h"
static int StubName(const char*, char*, int) { return PERR_INVALID; }
static int StubDevice(const char*, uint64_t*) { return PERR_INVALID; }
const FsNameOps linuxFsNameOps = {StubName, StubDevice};
