// Character stepping shared by the path helpers.  A lead byte and the byte
// after it are one character, and so is what the decoder of a GB18030 or
// EUC-JP locale takes, so a later byte of a character is never read as a
// separator, ':' or '.'; a lead byte just before the end of the string is an
// ordinary byte.
#pragma once

#include "match/match.h"

// Length in bytes of the character that starts at s, which is not the
// terminator (a UTF-8 sequence is stepped a byte at a time: see StepLen).
inline int PathCharLen(const char* s) { return StepLen(s); }

// Whether the character at s is a separator.  Only '/' is: on Linux '\'
// and ':' are ordinary bytes of a name, so "A\B.TXT" and "C:X" are single
// names that the case rules convert like any other.  This is the one place
// that decides it; the tree readers, the sorter and the target splitter
// take '/' alone for the same reason.
inline bool IsSeparatorAt(const char* s) { return s[0] == '/' && PathCharLen(s) == 1; }

// Copies the first len bytes of src into dst of size bytes, whole
// characters only (a UTF-8 sequence too), and terminates dst.  Returns 0, or -1 when the copy was
// cut.
int CopyPathPart(char* dst, int size, const char* src, int len);
