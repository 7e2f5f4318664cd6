// The one error-exit path of the program, and the error value that travels
// back to it.
#pragma once

#include <string>

// An error on its way back to the top of the program, which alone reports
// it and ends the process.  Code 0 is no failure: the help screen was asked
// for, and the run ends with it; the top shows the help screen before the
// text of codes 0 and 8.  A default RunError is no error at all and tests
// false.
struct [[nodiscard]] RunError {
    int code = -1;
    std::string text;      // the report's text; empty for none
    bool isName = false;   // text is a name, path or word from the user
    explicit operator bool() const { return code >= 0; }
};

// The error of code with text (null for none).
RunError MakeError(int code, const char* text);

// The error of code whose text is a name, path or word from the user: it is
// written in quoted form (see QuoteText), up to its first PATH_BUF bytes.
RunError MakeNameError(int code, const char* name);

// The text of error as its report writes it (the name quoted), into *text.
// Returns false when the report has no text.
bool ErrorText(const RunError& error, std::string* text);

// Reports error as ErrorExit does and ends the process.
[[noreturn]] void ExitWithError(const RunError& error);

// Writes the report of code and text (null for none) to standard error and
// ends the process with code as its status.  Codes 1 to 7 have a heading;
// codes 0 and 8 have none here, as the top of the program shows the help
// screen for them instead of coming here.
[[noreturn]] void ErrorExit(int code, const char* text);

// Ends the run because standard output could not be written; err is the
// error kind of the failed write.  A closed pipe ends it without a word and
// with status 141, as the signal of a closed pipe would; any other error is
// error 4 with the error's text.
[[noreturn]] void WriteErrorExit(int err);
