// The error exit: a heading by code, the text, and the end of the process.
#include "run/error_exit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "run/quote.h"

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

void ErrorExit(int code, const char* text)
{
    // Report lines already written to standard output go out before the
    // error, so that the two streams read in order on a terminal.
    fflush(stdout);
    if (code >= 1 && code <= 7) fprintf(stderr, headings[code], code);
    if (text) fputs(text, stderr);
    fputs("\n", stderr);
    exit(code);
}

// name in quoted form, in a buffer that lives until the next call.
static const char* QuotedName(const char* name)
{
    static char quoted[QUOTE_GROWTH * PATH_BUF + 1];
    size_t length = QuoteText(name, strnlen(name, PATH_BUF), quoted, sizeof quoted - 1, nullptr);
    quoted[length] = '\0';
    return quoted;
}

RunError MakeError(int code, const char* text)
{
    RunError error;
    error.code = code;
    if (text) error.text = text;
    return error;
}

RunError MakeNameError(int code, const char* name)
{
    RunError error = MakeError(code, name);
    error.isName = true;
    return error;
}

const char* ErrorText(const RunError& error)
{
    if (error.isName) return QuotedName(error.text.c_str());
    // An empty text is written as no text: the report's line end alone.
    return error.text.empty() ? nullptr : error.text.c_str();
}

void ExitWithError(const RunError& error)
{
    ErrorExit(error.code, ErrorText(error));
}

void WriteErrorExit(int err)
{
    // The status a shell shows for a process ended by the closed pipe's
    // signal; its reader has gone, so there is no one to tell.
    if (err == PERR_BROKEN_PIPE) exit(128 + 13);
    ErrorExit(4, PlatformErrorText(err));
}
