// Handles of the directories that hold the entries zarn renames, reached
// without following a symbolic link anywhere on the way.  Internal to the
// Linux platform services (move and extended attributes).
#pragma once

// Opens the directory that holds the last component of path, one component
// at a time from the root (or from the current directory for a relative
// path), refusing every component that is a symbolic link or no directory.
// Returns 0 with *dirFd a descriptor usable as the directory of the *at
// calls (AT_FDCWD for a bare relative name), owned by the cache and valid
// until the next call, *name the last component inside path and *cached
// whether the handle was reused from an earlier call.  Negative error kind
// on failure: PERR_NOT_DIR when a component is a link or no directory.
int OpenEntryDir(const char* path, int* dirFd, const char** name, bool* cached);
// The same for a caller that has found the last '/' of path already:
// dirLen is the length of path up to and including it, 0 when there is none.
int OpenEntryDirOf(const char* path, int dirLen, int* dirFd, const char** name, bool* cached);

// Closes every cached handle, so the next OpenEntryDir resolves afresh.  A
// caller that met ENOENT through a reused handle (its directory may have
// been removed and made anew) calls this and tries once more.
void ForgetEntryDirs();
