// TODO: placeholder until the real extended-attribute access lands.
#include "platform/platform.h"
static int StubRead(EaRecord*, const char*, const char*) { return PERR_INVALID; }
static int StubWrite(const EaRecord*, const char*, const char*) { return PERR_INVALID; }
const EaOps linuxEaOps = {StubRead, StubWrite};
