// The free wrappers over the standard streams' table.
#include "platform/platform.h"

#include <cassert>

// Calls go through this replaceable pointer, initially the Linux table, after asserts on some
// arguments.
const StdStreamOps* stdStreamOps = &linuxStdStreamOps;

int OpenStdInput(FILE** file)
{
    assert(file);
    return stdStreamOps->OpenInput(file);
}

int CloseStdInput(FILE* file) { return stdStreamOps->CloseInput(file); }

int StreamIsTerminal(int stream)
{
    assert(stream == STREAM_OUT || stream == STREAM_ERR);
    return stdStreamOps->IsTerminal(stream);
}

// The Linux table gives 0 when the size query fails, as for a file.
int TerminalColumns(int stream)
{
    assert(stream == STREAM_OUT || stream == STREAM_ERR);
    return stdStreamOps->Columns(stream);
}
