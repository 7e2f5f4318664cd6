// Change and failure lines, and the header and count lines that frame a
// directory.  The old name and its padding fill at least 19 columns after
// the leading space, so " => " lines up for names of up to 18 columns; a
// longer name is followed by its '/' or one space alone.  Columns are
// those a terminal gives the quoted name: a wide character takes two, an
// escape as many as it has bytes.
#include "convert/report_lines.h"

#include <cstdio>
#include <cstring>

#include "run/output.h"
#include "run/quote.h"
#include "run/options.h"
#include "run/plan.h"

// The columns that pad an old name of the given columns to the report column.
static int PaddingFor(int columns)
{
    return columns >= 18 ? 0 : 18 - columns;
}

// A change line is put together in one buffer and written at once: a run
// converting a large tree writes one per entry, and formatting each through
// printf, or writing it piece by piece, cost more than the rest of the
// line's work.  The buffer is the worker's, so a line costs no stack of
// its size.

// One space, label, the old name, a '/' for a directory and the padding.
static void PutOldName(OutLine& line, const char* label, const char* body, const char* ext, bool isDirectory)
{
    // The padding: at most 18 columns, then the one space before " => "
    // that a file's name always gets.
    static const char spaces[] = "                   ";
    line.used = 0;
    line.Put(" ");
    line.Put(label);
    int columns = line.PutQuoted(body);
    columns += line.PutQuoted(ext);
    int w = PaddingFor(columns);
    if (isDirectory) line.Put("/");
    line.Put(spaces, static_cast<size_t>(isDirectory ? w : w + 1));
    line.Put(" => ");
}

void PrintChangeLine(Quiet quiet, OutLine& line, const char* label, const char* body, const char* ext,
                     bool isDirectory, const char* newBody, const char* newExt)
{
    if (quiet != Quiet::Full) return;
    PutOldName(line, label, body, ext, isDirectory);
    line.PutQuoted(newBody);
    line.PutQuoted(newExt);
    line.Put(isDirectory ? "/\n" : "\n");
    WriteOut(line.text, line.used);
}

void PrintFailureLine(Quiet quiet, OutLine& line, const char* label, const char* body, const char* ext,
                      bool isDirectory)
{
    if (quiet != Quiet::Full) return;
    PutOldName(line, label, body, ext, isDirectory);
    line.Put("(Unable to change!)\n");
    WriteErr(line.text, line.used);
}

void PrintDirectoryHeader(Quiet quiet, OutLine& line, const char* dir, const char* body, const char* ext,
                          bool isDirectory)
{
    // At -q the line stays open for the count line's "\r" to overwrite its
    // first columns.
    bool full = quiet == Quiet::Full;
    line.used = 0;
    line.Put(full ? "\n" : "       ");
    line.PutQuoted(dir);
    if (isDirectory) {
        line.PutQuoted(body);
        line.PutQuoted(ext);
        line.Put("/");
    } else {
        line.Put("*");
    }
    if (full) line.Put("\n");
    WriteOut(line.text, line.used);
}

void PrintCountLine(OutLine& line, int count)
{
    char text[32];
    int length = snprintf(text, sizeof text, "\r%5d\n", count);
    line.used = 0;
    line.Put(text, static_cast<size_t>(length));
    WriteOut(line.text, line.used);
}

void CloseOpenDirectory(EntryWork& work)
{
    if (!work.countLineOpen) return;
    work.countLineOpen = false;
    if (work.run.plan) work.run.plan->BeginSlot();
    PrintCountLine(work.line, work.dirChanges);
    if (work.run.plan) work.run.plan->EndCount();
}

void ReportRealNameResult(EntryWork& work, int result, ChangeKind kind, const char* path, const char* body,
                          const char* ext, bool isDirectory, const char* newBody, const char* newExt)
{
    if (result == 0) {
        work.counts.changed++;
        work.dirChanges++;
    } else {
        work.counts.failed++;
    }
    ChangeOutcome outcome;
    outcome.kind = kind;
    outcome.isDirectory = isDirectory;
    outcome.error = result;
    outcome.path = path;
    outcome.oldBody = body;
    outcome.oldExt = ext;
    outcome.newBody = newBody;
    outcome.newExt = newExt;
    ReportOutcome(work.run.options, work.line, outcome);
}
