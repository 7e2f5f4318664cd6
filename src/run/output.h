// Standard output of the report, with its failures: a report that cannot be
// written ends the run rather than be lost without a word.
#pragma once

#include <cstddef>
#include <initializer_list>

// Writes len bytes to standard output.  A failed write ends the run through
// WriteErrorExit.
void WriteOut(const char* text, size_t len);

// Takes the result of a formatted write to standard output: a negative one
// ends the run through WriteErrorExit.
void CheckOut(int result);

// Flushes standard output, with the same rule for a failure.
void FlushOut();

// Writes a path that could not be handled and the error's text to standard
// error, as one line "path: text" with the path in quoted form, after what
// standard output holds.
void ReportPathError(const char* path, const char* text);

// Writes one line to standard error, after what standard output holds:
// the program's name, ": ", then the pieces in order, those at odd places
// (names, paths) in quoted form and the others as they are.
void ReportNames(std::initializer_list<const char*> pieces);

// Writes len bytes to standard error as one line of the report, after what
// standard output holds, so that a log of both streams reads in order.
void WriteErr(const char* text, size_t len);
