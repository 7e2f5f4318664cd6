// List files: target and exclusion names, one per line.
#pragma once

#include "run/settings.h"

// Appends the names of the list file fileName to head and returns the head.
// Ends the run with code 2 when the name is empty or the file cannot be
// opened.
NameList ReadListFile(NameList head, const char* fileName);
