// The free wrappers over the character and signal tables.
#include "platform/platform.h"

#include <cassert>
#include <cerrno>

// Text and signal calls go through two replaceable pointers, which ResetTerminalOps sets back to
// the Linux tables.
const TextOps* textOps = &linuxTextOps;
const SignalOps* signalOps = &linuxSignalOps;

int TextIsUtf8() { return textOps->IsUtf8(); }

int DecodeChar(const char* s, size_t len, uint32_t* code)
{
    assert(s && len > 0 && code);
    return textOps->Decode(s, len, code);
}

int CharWidth(uint32_t code) { return textOps->Width(code); }

int CharPrintable(uint32_t code) { return textOps->IsPrintable(code); }

int CatchStopSignals(void (*handler)(int))
{
    assert(handler);
    return signalOps->CatchStop(handler);
}

// Call it right after the failure, before errno changes: ENOENT, 2, gives -2, and an errno of 0
// gives PERR_INVALID.
int LastErrorKind() { return errno > 0 ? -errno : PERR_INVALID; }

void ResetTerminalOps()
{
    textOps = &linuxTextOps;
    signalOps = &linuxSignalOps;
}
