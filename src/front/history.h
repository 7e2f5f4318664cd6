// The list of the kept journals: which runs can be undone.
#pragma once

// Writes to standard output, oldest first, each journal of the journal
// directory: its path, the time of its run, the renames done and failed,
// whether it was undone (or reverts another journal), then the run's
// directory and command line.  A journal that cannot be read is listed
// with the reason.  With json, one object of JSON Lines per journal and a
// summary object instead.  Returns 0, or 2 when there is no journal
// directory.
int ListHistory(bool json);
