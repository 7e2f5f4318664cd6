// The entry processor and the case rule.
#pragma once

#include "convert/entry_work.h"
#include "walk/walk.h"

// The walker's callback, for work (whose walker presents node): selects,
// converts and renames one entry and prints its report lines.  Returns 0,
// -1 to pass over the rest of the target, or an error code with
// work.fatalText set to end the run.
int ProcessEntry(EntryWork& work, const char* path, const TreeNode* node);

// Applies the case rule to one name part in place, after the parts state
// tells of, converting to the rule's case.  Returns 1 when the part was rewritten, else 0; adds one to
// *letteredParts when the part is enabled and holds a letter, and leaves in
// state what the part showed.  In a UTF-8 locale the part may grow or
// shrink: it must lie in a buffer of NAME_BUF bytes, and a part whose new
// form would pass NAME_MAX_LEN bytes is left as it was, with state.tooLong
// set.  Elsewhere its length never changes.
int ConvertCase(const CaseRule& rule, CaseState& state, char* part, int enabled, int* letteredParts);

// The acceptance rule shared by real names and long names: true when a name
// whose parts were converted as counted is to be changed.  Without -n, -e
// and -f a name changes only when every part holding a letter converted.
bool AcceptsConversion(const CaseRule& rule, int letteredParts, int convertedParts);
