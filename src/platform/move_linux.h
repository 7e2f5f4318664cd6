// The system calls behind the Linux move, replaceable by a test that counts
// them or plays a file system that refuses no-replace renames.  Internal to
// the Linux platform services and their tests.
#pragma once

#include <cstdint>

struct RenameCalls {
    // Renames from to to, both in the directory dirFd, with RENAME_NOREPLACE
    // when noReplace: 0, or the negated errno.
    int (*Rename)(int dirFd, const char* from, const char* to, bool noReplace);
    // 1 when name exists in dirFd (a link not followed), 0 when it does
    // not, or the negated errno.
    int (*Exists)(int dirFd, const char* name);
    // Writes what tells the mount that holds dirFd from every other one:
    // its device number, and the mount's id (0 where the kernel gives
    // none).  0, or the negated errno.
    int (*Mount)(int dirFd, uint64_t* device, uint64_t* mount);
};

// Points the move at calls, or back at the system's own with nullptr, and
// forgets which mounts were seen to refuse no-replace renames.  Only while
// no other thread moves anything.
void SetRenameCalls(const RenameCalls* calls);
