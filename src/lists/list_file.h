// List files: target and exclusion names, one per line or ended by zero
// bytes.
#pragma once

#include "run/options.h"

// How a list is read.  nulEnded: each name ends at a zero byte and is taken
// as it is (blanks, quotes and line feeds are part of it), for the output
// of find -print0; else one name per line, trimmed.  inputTaken, when not
// null, notes that standard input has been read, so that a second "-"
// adds nothing instead of reading it again.
struct ListReading {
    bool nulEnded = false;
    bool* inputTaken = nullptr;
};

// Appends the names of the list file fileName ("-": standard input) to
// *list, read as how says.  Returns no error, or error 2 when the name is
// empty or the file cannot be opened or read, error 6 for a name no path
// can hold (the names before it stay appended), or an error of AddString.
RunError ReadNameList(NameList* list, const char* fileName, const ListReading& how);

// ReadNameList for a list of lines.
RunError ReadListFile(NameList* list, const char* fileName);
