// Long names kept in the .LONGNAME extended attribute, and the per-target
// file-system check.
#pragma once

#include <cstdint>

#include "convert/entry_work.h"

// Fills the file-system name and the long-name mode in force of work's
// target, for the target of path.  Returns 0 to go on, -1 to pass over the
// target, or 7 with work.fatalText set when no file-system name can be had.
int CheckFileSystem(EntryWork& work, const char* path);

// The .LONGNAME step of one selected entry.  The parts of path are work's
// dir, body and ext, as the entry processor holds them; inode is
// the entry's as listed (0 unknown), for the journal.
void ProcessLongName(EntryWork& work, const char* path, bool isDirectory, uint64_t inode = 0);

// Replaces in place every byte a name must not hold by '!'.
void FixHpfsName(char* text);
