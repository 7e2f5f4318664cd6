// The four path helpers.  '/' alone separates levels ('\' and ':' are
// ordinary bytes of a name).  All step over double-byte characters as
// wholes (the lead-byte table of the national tables decides).
#pragma once

#include "platform/platform.h"

// Returns a pointer into path just after its last separator; path itself
// when there is none.
const char* GetNamePart(const char* path);

// Splits path into dir (up to and including the last separator; PATH_BUF bytes),
// name (the rest up to its last '.'; NAME_BUF bytes) and ext (from that '.';
// NAME_BUF bytes).  A rest without '.', or whose last '.' is its first
// character, is all name.  Any output may be null.  Returns 0, or -1 when a
// part did not fit and was cut (the outputs are then still terminated).
int SplitPath(const char* path, char* dir, char* name, char* ext);

// SplitPath's name and ext for a path whose first frontLen bytes are the
// dir that SplitPath gave, whole and uncut, for an earlier path with those
// same first bytes.  Only the rest is scanned: the
// entries of one directory are split at the cost of their names.  Returns
// 0; -1 when a part did not fit and was cut; 1, with nothing written, when
// the rest holds a separator, so that its directory is another one.
int SplitNameAfter(const char* path, int frontLen, char* name, char* ext);

// Joins dir, name and ext into dst of size bytes: dir, with a '/' added
// unless it ends in one; name; a '.' unless ext
// is empty or begins with one; ext.  Any part may be null.  Returns 0, or -1
// when the result did not fit (dst then holds the cut result).
int MakePath(char* dst, int size, const char* dir, const char* name, const char* ext);

// Writes the absolute form of src into dst of size bytes: '.' dropped, '..'
// removing the last level, '/' separators only, a trailing separator kept.
// On Linux a relative src is taken from the process's current directory.
// Returns 0, or -1 (dst empty) when the result and its terminator do not fit
// or the current directory cannot be had.  dst and src must not overlap.
int MakeAbsolutePath(char* dst, const char* src, int size);
