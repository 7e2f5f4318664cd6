// TODO: placeholder until the real no-replace rename lands.
#include "platform/platform.h"
static int StubMove(const char*, const char*) { return PERR_INVALID; }
const MoveOps linuxMoveOps = {StubMove};
