// Standard input and the terminals behind standard output and error.
#include "platform/platform.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

static int OpenInput(FILE** file)
{
    // A process started with descriptor 0 closed has no input to read, and
    // a file opened later could sit there in its place.
    if (fcntl(STDIN_FILENO, F_GETFL) < 0) {
        *file = nullptr;
        return PERR_INVALID;
    }
    *file = stdin;
    return 0;
}

static int CloseInput(FILE*) { return 0; }

static int IsTerminal(int stream) { return isatty(stream) == 1 ? 1 : 0; }

static int Columns(int stream)
{
    struct winsize size;
    if (ioctl(stream, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

const StdStreamOps linuxStdStreamOps = {OpenInput, CloseInput, IsTerminal, Columns};
