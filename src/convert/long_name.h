// Long names kept in the .LONGNAME extended attribute, and the per-target
// file-system check.
#pragma once

#include <cstdint>

// Fills targetFsName and sets effectiveLongNameMode for the target of path.
// Returns 0 to go on, -1 to pass over the target.  Ends the run with code 7
// when no file-system name can be had.
int CheckFileSystem(const char* path);

// The .LONGNAME step of one selected entry.  drive, dir, body and ext are
// the parts of path as the entry processor holds them; inode is the
// entry's as listed (0 unknown), for the journal.
void ProcessLongName(const char* path, const char* drive, const char* dir, const char* body,
                     const char* ext, bool isDirectory, uint64_t inode = 0);

// Replaces in place every byte a name must not hold by '!'.
void FixHpfsName(char* text);
