// The list of the kept journals: which runs can be undone, and what
// became of each.
#pragma once

#include <string>

#include "front/undo_chain.h"

// Writes to standard output, newest first, each journal of the journal
// directory: its path, marked when --undo or --redo takes it next; the
// local time of its run with its zone, what it is (a run, an undo, a
// redo), its state (done, interrupted by a signal, cut short) with the
// steps changed and failed, and what became of it (undone, redone); the
// journal it reverts; the run's directory and command line.  A journal
// that cannot be read is listed with the reason.  With json, one object of
// JSON Lines per journal, in the same order, and a summary object instead.
// Returns 0, or 2 when there is no journal directory.
int ListHistory(bool json);

// The text of journal i of chain that ListHistory writes, lines ended by
// line feeds, with names quoted as every report quotes them.
std::string HistoryEntryText(const UndoChain& chain, size_t i);
