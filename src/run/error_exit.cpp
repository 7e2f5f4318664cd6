// The error exit: a heading by code, the text, and the end of the process.
#include "run/error_exit.h"

#include <cstdio>
#include <cstdlib>


static const char* const headings[8] = {
    nullptr,
    "\n**ERROR %d - COMMAND/SWITCH (-? for help): ",
    "\n**ERROR %d - OPEN: ",
    "\n**ERROR %d - READ: ",
    "\n**ERROR %d - WRITE: ",
    "\n**ERROR %d - DATA/FORMAT: ",
    "\n**ERROR %d - NAME: ",
    "\n**ERROR %d - Execution: ",
};

static HelpExitFn helpExitFn = nullptr;

void SetHelpExit(HelpExitFn helpExit)
{
    helpExitFn = helpExit;
}

void ErrorExit(int code, const char* text)
{
    if ((code == 0 || code == 8) && helpExitFn) helpExitFn(code, text);
    // Report lines already written to standard output go out before the
    // error, so that the two streams read in order on a terminal.
    fflush(stdout);
    if (code >= 1 && code <= 7) fprintf(stderr, headings[code], code);
    if (text) fputs(text, stderr);
    fputs("\n", stderr);
    exit(code);
}
