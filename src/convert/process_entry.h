// The entry processor and the case rule.
#pragma once

#include "walk/walk.h"

// The walker's callback: selects, converts and renames one entry and prints
// its report lines.  Returns 0, or -1 to pass over the rest of the target.
int ProcessEntry(const char* path, const TreeNode* node);

// Applies the case rule to one name part in place (its length never
// changes).  Returns 1 when the part was rewritten, else 0; adds one to
// *letteredParts when the part is enabled and holds a letter.
int ConvertCase(char* part, int enabled, int* letteredParts);

// The acceptance rule shared by real names and long names: true when a name
// whose parts were converted as counted is to be changed.  Without -n, -e
// and -f a name changes only when every part holding a letter converted.
bool AcceptsConversion(int letteredParts, int convertedParts);

// Case-rule state shared by the real-name and long-name conversions.
extern bool capitalisedSoFar;
extern bool noLowerSeen;
extern bool noUpperSeen;

// Per-entry marks, cleared for every entry.
extern bool moveTried;
extern bool eaWriteTried;
