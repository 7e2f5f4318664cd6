// The one error-exit path of the program.
#pragma once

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
