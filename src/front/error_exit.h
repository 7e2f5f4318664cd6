// The one error-exit path of the program.
#pragma once

// Writes the report of code and text (null for none) to standard error and
// ends the process with code as its status.  Codes 0 and 8 show the help
// screen first.
[[noreturn]] void ErrorExit(int code, const char* text);
