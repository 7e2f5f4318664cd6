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
