// The rename room: how an entry is renamed and its long-name attribute
// written, each step recorded in the run's journal (a JournalWriter)
// before it is made and marked done or failed after.  A rename never
// replaces another entry; a change of letter case that meets the entry
// itself under its new name (a file system that ignores case) is made in
// two steps through a temporary name.  Workers call these concurrently.
#pragma once

#include <cstdint>

#include "journal/journal_writer.h"
#include "platform/platform.h"

// Renames from to to (two paths of one directory) without ever replacing
// another entry, recording the step in journal; inode is the entry's as listed (0 unknown), recorded so
// that undo can tell the entry from one that took its name later.  A
// case-only change that finds the entry itself under the new name goes
// from the old name to a fresh temporary name ".zarn-RUN-N-NAME" and on to
// the new one, the two steps recorded first as one.  Returns 0, or the
// error kind of the step that failed; an entry that could go neither on
// nor back is said on standard error, left under the temporary name for a
// later run to put back.
int RenameEntry(JournalWriter& journal, const char* from, const char* to, bool isDirectory, uint64_t inode);

// Writes record as the attribute name of path, recorded in journal; oldValue (oldSize bytes, -1
// when too large to keep) being its value before; inode is the entry's as
// listed (0 unknown), recorded so that undo writes back only to the entry
// written.  Returns WriteEa's result: 0, or a negative error kind.
int WriteEntryEa(JournalWriter& journal, const EaRecord* record, const unsigned char* oldValue,
                 int32_t oldSize, const char* path, const char* name, bool isDirectory, uint64_t inode);

// Points the symbolic link path, which holds oldTarget, at newTarget,
// recorded in journal first as one ln record: a new link is made under a
// temporary name ".zarn-RUN-N" of its folder, swapped with path in one step
// that replaces neither, and the old link, now under the temporary name, is
// removed once it is seen to be the one swapped out (a link holding
// oldTarget, of path's inode).  Nothing but the link is ever replaced.
// Returns 0, or an error kind with path as it was: PERR_EXISTS when path no
// longer holds oldTarget (also when another entry takes its name during the
// swap, which is swapped back), PERR_INVALID when its file system cannot
// swap two entries.  An old link that cannot be removed is said on standard error
// and left for a later run, whose recovery removes it.
int RepointLink(JournalWriter& journal, const char* path, const char* oldTarget, const char* newTarget);

// Whether a and b differ at most in the case of their letters, by the
// locale's letters (as the case rule changes them).
bool EqualIgnoringCase(const char* a, const char* b);
