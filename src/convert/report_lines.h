// The report lines that the entry processor and the long-name step share.
#pragma once

// The column width of the change and failure lines for an old name of body
// and ext: what pads a name of up to 18 characters to the report column.
int ColumnWidth(const char* body, const char* ext);

// Writes a change line to standard output when quietLevel is 2 or more:
// one space, label (the long-name lines' ".LONGNAME:  ", else empty), the
// old name, a '/' for a directory, the padding, " => " and the new name.
void PrintChangeLine(const char* label, const char* body, const char* ext, bool isDirectory,
                     const char* newBody, const char* newExt);

// The same for a failed change, on standard error, "(Unable to change!)"
// in place of the new name.
void PrintFailureLine(const char* label, const char* body, const char* ext, bool isDirectory);

// The outcome of renaming an entry's real name: result 0 counts a change
// (in the run and in the directory) and writes its change line, anything
// else counts a failure and writes its failure line.
void ReportRealNameResult(int result, const char* body, const char* ext, bool isDirectory,
                          const char* newBody, const char* newExt);
