// Standard output of the report, with its failures: a report that cannot be
// written ends the run rather than be lost without a word.  The first
// failed write is kept (OutputError); the run stops before its next entry
// and the top of the program ends it through WriteErrorExit.
#pragma once

#include <cstddef>
#include <initializer_list>

// Writes len bytes to standard output, or into the calling thread's part
// of the report (WriteInto).  Nothing more is written once a write failed.
void WriteOut(const char* text, size_t len);

// Takes the result of a formatted write to standard output: a negative one
// is kept as the failure.
void CheckOut(int result);

// Flushes standard output, with the same rule for a failure.
void FlushOut();

// The error kind of the first write to standard output that failed; 0
// while none has.
int OutputError();

// Writes a path that could not be handled and the error's text to standard
// error, as one line "path: text" with the path in quoted form, after what
// standard output holds.
void ReportPathError(const char* path, const char* text);

// Sets the program's name that ReportNames writes ("zarn" until then, and
// for an empty name).  Called once, before any thread but the main one runs.
void SetReportName(const char* name);

// Writes one line to standard error, after what standard output holds:
// the program's name, ": ", then the pieces in order, those at odd places
// (names, paths) in quoted form and the others as they are.
void ReportNames(std::initializer_list<const char*> pieces);

// Writes len bytes to standard error as one line of the report, after what
// standard output holds, so that a log of both streams reads in order.
void WriteErr(const char* text, size_t len);

// From now on what the calling thread writes to either stream (WriteOut,
// WriteErr) is handed to take with context instead, toErr telling the
// stream; a null take sends it to the streams again.  A plan that is shown
// before it is carried out is gathered so.
void CaptureOutput(void (*take)(void* context, bool toErr, const char* text, size_t len), void* context);

// ---- The report of several workers ------------------------------------------
//
// With workers, the lines of each directory are gathered in a part of the
// report and written by the thread that started the walk, in the walk's
// order: a part holds, in order, what one worker wrote to either stream
// and, where it handed a directory to another worker, that directory's
// part.  So the report, and where standard error's lines fall in it, is
// the same whichever worker renamed what.
struct ReportPart;

// A new, empty part.
ReportPart* NewReportPart();

// From now on the calling thread's lines go into part; null sends them
// straight to the streams again.
void WriteInto(ReportPart* part);

// Puts a new part at this point of the calling thread's part and returns
// it: what the thread writes next comes after everything written into the
// new part.
ReportPart* BranchReport();

// Ends the calling thread's part: nothing more comes into it, and the
// thread's lines go straight to the streams again.
void CloseReportPart();

// Writes part and every part it holds, in order, as the workers fill them;
// returns when all are closed and written, and releases them.
void WriteReport(ReportPart* part);
