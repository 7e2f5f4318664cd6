// The error exit: a heading by code, the text, and the end of the process.
#include "run/error_exit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "run/progress.h"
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
    DropProgress();
    if (code >= 1 && code <= 7) fprintf(stderr, headings[code], code);
    if (text) fputs(text, stderr);
    fputs("\n", stderr);
    exit(code);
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

bool ErrorText(const RunError& error, std::string* text)
{
    if (error.isName) {
        const char* name = error.text.c_str();
        text->resize(QUOTE_GROWTH * PATH_BUF);
        text->resize(QuoteText(name, strnlen(name, PATH_BUF), text->data(), text->size(), nullptr));
        return true;
    }
    // An empty text is written as no text: the report's line end alone.
    *text = error.text;
    return !text->empty();
}

void ExitWithError(const RunError& error)
{
    std::string text;
    bool hasText = ErrorText(error, &text);
    ErrorExit(error.code, hasText ? text.c_str() : nullptr);
}

void WriteErrorExit(int err)
{
    // The status a shell shows for a process ended by the closed pipe's
    // signal; its reader has gone, so there is no one to tell.
    if (err == PERR_BROKEN_PIPE) exit(128 + 13);
    ErrorExit(4, PlatformErrorText(err));
}
