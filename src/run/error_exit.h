// The one error-exit path of the program, and the error value that travels
// back to it.
#pragma once

#include <string>

// An error on its way back to the top of the program, which alone reports
// it and ends the process (ExitWithError).  Code 0 is no failure: the help
// screen was asked for, and the run ends with it.  A default RunError is
// no error at all; it tests false.
struct [[nodiscard]] RunError {
    int code = -1;
    std::string text;      // the report's text; empty for none
    bool isName = false;   // text is a name, path or word from the user
    explicit operator bool() const { return code >= 0; }
};

// The error of code with text (null for none).
RunError MakeError(int code, const char* text);

// The error of code whose text is a name, path or word from the user: it is
// written in quoted form (see QuoteText), as ErrorExitName writes it.
RunError MakeNameError(int code, const char* name);

// Reports error as ErrorExit or ErrorExitName would and ends the process.
[[noreturn]] void ExitWithError(const RunError& error);

// Writes the report of code and text (null for none) to standard error and
// ends the process with code as its status.  Codes 0 and 8 show the help
// screen first.
[[noreturn]] void ErrorExit(int code, const char* text);

// The help screen's exit, which ErrorExit hands codes 0 and 8 to.  The
// program's top installs it at start-up; the help screen sits above every
// module that can end the run, so it is reached through this pointer.
typedef void (*HelpExitFn)(int code, const char* text);
void SetHelpExit(HelpExitFn helpExit);

// As ErrorExit, with a name, path or word from the user as the text: it is
// written in quoted form (see QuoteText).
[[noreturn]] void ErrorExitName(int code, const char* name);

// Ends the run because standard output could not be written; err is the
// error kind of the failed write.  A closed pipe ends it without a word and
// with status 141, as the signal of a closed pipe would; any other error is
// error 4 with the error's text.
[[noreturn]] void WriteErrorExit(int err);
