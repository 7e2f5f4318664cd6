// Undo: a journal's completed steps reverted, newest first.
#pragma once

// Reverts the journal named by --undo=FILE, or the latest one: every rename
// and attribute write that was completed, in reverse order, each without
// replacing anything.  An entry changed since (gone, its old name taken, its
// attribute rewritten) gets a failure line and is left alone.  Prints the
// change and failure lines of a run and counts them for the summary; with
// -c only shows them.  Returns 0; ends the run with code 2 when the journal
// cannot be read.
int RunUndo();
