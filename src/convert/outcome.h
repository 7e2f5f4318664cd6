// The outcome of one change an entry was given, and its report: the
// change or failure line of the text report (with -v the reason of a
// failure after it), or with --json one object of JSON Lines.  The run's
// changes and an undo's reverts are reported alike, so that whatever
// replays a journal's steps reports them as a run does.
#pragma once

#include "run/options.h"
#include "run/quote.h"

// What was changed: the real name by the case rule (or a journal's step),
// the .LONGNAME attribute's text, or the real name replaced by that text.
enum class ChangeKind { Rename, LongName, FromLongName };

struct ChangeOutcome {
    ChangeKind kind = ChangeKind::Rename;
    bool isDirectory = false;
    // 0 when the change was made (in check mode: would be), else the error
    // kind that stopped it (PERR_EXISTS: the new name is taken).
    int error = 0;
    // Said in place of the error kind's text when set (no name is then in
    // the way).
    const char* reason = nullptr;
    // The entry's full path before the change; its folder is everything up
    // to the last '/', and a new name stays in it.
    const char* path = "";
    // The name (or the attribute's text) before and after, in the parts
    // the text report shows.
    const char* oldBody = "";
    const char* oldExt = "";
    const char* newBody = "";
    const char* newExt = "";
};

// Reports outcome as options ask: with json one object on standard
// output; else at the full report a change line, or a failure line on
// standard error followed, with verbose, by the line of its reason.  line
// is the worker's, where each text line is put together.
void ReportOutcome(const Options& options, OutLine& line, const ChangeOutcome& outcome);

// Whether the report frames directories with header and count lines: a
// text report that is not silent.
inline bool ReportsDirectories(const Options& options)
{
    return options.quiet != Quiet::Silent && !options.json;
}
