// The report lines that the entry processor and the long-name step share.
#pragma once

#include "convert/entry_work.h"
#include "convert/outcome.h"

// Writes a change line to standard output when quiet is Full:
// one space, label (the long-name lines' ".LONGNAME:  ", else empty), the
// old name, a '/' for a directory, the padding, " => " and the new name.
// Names are written in quoted form (see QuoteText); a failed write ends
// the run (WriteErrorExit).
void PrintChangeLine(Quiet quiet, OutLine& line, const char* label, const char* body, const char* ext,
                     bool isDirectory, const char* newBody, const char* newExt);

// The same for a failed change, on standard error, "(Unable to change!)"
// in place of the new name, after what standard output holds.
void PrintFailureLine(Quiet quiet, OutLine& line, const char* label, const char* body, const char* ext,
                      bool isDirectory);

// The line that opens a directory of the report, when quiet is not Silent:
// at Full an empty line, then dir followed by '*' for a
// directory's files or by the selected directory's own body, ext and '/',
// and a line end; at Counts seven spaces and the same path, left open for
// the count line.
void PrintDirectoryHeader(Quiet quiet, OutLine& line, const char* dir, const char* body, const char* ext,
                          bool isDirectory);

// The count line that closes a directory: "\r", count in five columns and
// a line end.
void PrintCountLine(OutLine& line, int count);

// Writes the count line of the directory whose header is still open
// (work.countLineOpen), with the changes counted in it so far: a walk cut
// short by a stop signal ends in the middle of a directory's files, and
// its count line is written as the last file's would have been.  Nothing
// when no header is open.
void CloseOpenDirectory(EntryWork& work);

// The outcome of renaming the entry at path (its real name, by the case
// rule or from its long name, as kind says): result 0 counts a change (in
// the work's counts and in the directory) and reports it, an error kind
// counts a failure and reports it with its reason (ReportOutcome).
void ReportRealNameResult(EntryWork& work, int result, ChangeKind kind, const char* path, const char* body,
                          const char* ext, bool isDirectory, const char* newBody, const char* newExt);
