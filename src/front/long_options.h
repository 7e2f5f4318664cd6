// Words that begin with "--": the long options added for Linux users.
#pragma once

#include "run/error_exit.h"
#include "run/options.h"

#include <cstddef>

// What ParseLongOption found in a word.
enum LongOptionResult {
    LONG_ENDS_RUN = -1,    // the run ends as *error says: help or an error
    LONG_NOT_LONG = 0,     // not a "--" word; the short grammar reads it
    LONG_TAKEN = 1,        // a long option, now in the options
    LONG_END_OF_OPTIONS = 2,  // "--": every later word is a target name
    LONG_VERSION = 3,      // "--version": options.version is set, and no
                           // later word is read
};

// What MatchLongOption finds when no single option is named.
constexpr int LONG_UNKNOWN = -1;
constexpr int LONG_AMBIGUOUS = -2;

// The index among the count names of the option that the len bytes at name
// name: the one spelt exactly so, else the only one they begin.
// LONG_UNKNOWN when none begins so, LONG_AMBIGUOUS when several do.
int MatchLongOption(const char* const* names, int count, const char* name, size_t len);

// Reads the word argv[*index] into *options: a long option spelt whole or
// by a beginning no other one shares ("--hist").  "--help" asks for the
// help screen (error code 0, with options->help for the whole screen);
// the others set their fields ("--undo=FILE": FILE points into the word,
// which must live for the run).  An option that needs a value takes it
// after '=' or as the next word, and then moves *index past it.  An unknown
// word, a value where none is taken or a bad one is error 1 naming the word
// (a bad value after "--jobs" named as "--jobs=VALUE"); a beginning that
// several options share is error 1 naming them; a missing value is
// error 1 "--NAME: Missing argument!".
int ParseLongOption(int* index, int argc, char** argv, Options* options, RunError* error);
