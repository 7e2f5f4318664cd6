// Words that begin with "--": the long options added for Linux users.
#pragma once

#include "run/error_exit.h"
#include "run/options.h"

// What ParseLongOption found in a word.
enum LongOptionResult {
    LONG_ENDS_RUN = -1,    // the run ends as *error says: help or an error
    LONG_NOT_LONG = 0,     // not a "--" word; the short grammar reads it
    LONG_TAKEN = 1,        // a long option, now in the options
    LONG_END_OF_OPTIONS = 2,  // "--": every later word is a target name
    LONG_VERSION = 3,      // "--version": options.version is set, and no
                           // later word is read
};

// Reads one word into *options.  "--help" asks for the help screen (error
// code 0, with options->help for the whole screen); "--undo", "--undo=FILE",
// "--history", "--no-journal", "--json", "--verbose" and "--jobs=N" (1 to JOBS_MAX) set their
// fields (FILE points into word, which must live for the run).  An unknown
// "--word" is error 1 naming the word as it was given.
int ParseLongOption(const char* word, Options* options, RunError* error);
