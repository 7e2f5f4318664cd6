// The last object of a --json report: what the run did, in numbers.
#pragma once

#include "journal/journal_writer.h"
#include "run/run.h"

// Writes the summary object of run ("event":"summary") to standard output:
// the action (a conversion or an undo), whether it was a check, the counts
// of run.totals, the journal the run leaves (null when none; writer must
// have ended) and, for an undo, the journal it reverted.
void WriteJsonSummary(const Run& run, JournalWriter& writer);
