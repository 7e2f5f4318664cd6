// List files: target and exclusion names, one per line.
#pragma once

#include "run/options.h"

// Appends the names of the list file fileName to *list.  Returns no error,
// or error 2 when the name is empty or the file cannot be opened or read,
// error 6 for a name no path can hold (the names of the lines before it
// stay appended), or an error of AddString.
RunError ReadListFile(NameList* list, const char* fileName);
