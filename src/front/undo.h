// Undo: a journal's completed steps reverted, newest first.
#pragma once

#include "run/run.h"
#include "journal/journal.h"
#include "run/error_exit.h"

// Reverts the journal named by --undo=FILE; else, for --undo, the latest
// run (or redo) not yet undone, for --redo the latest undo not yet redone
// (undo_chain.h): every rename and attribute write that was completed, in
// reverse order, each without replacing anything.  An entry changed since
// (gone, its old name taken, another entry under its new name, its
// attribute rewritten) gets a failure line and is left alone.  When a
// kept journal is an undo or redo that was cut short, the newest such is
// finished instead.  Prints the change and failure lines of a run and
// counts them in run.totals for the summary; with -c only shows them, as
// the real undo would make them.  journal describes the undo's own
// journal, a redo's when it reverts an undo.  Returns no error, or error
// 2 when there is nothing to undo or redo, or the journal cannot be read,
// is no journal or cannot be undone safely.
RunError RunUndo(Run& run, const JournalRun& journal);
