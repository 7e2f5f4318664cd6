// Words that begin with "--": the long options added for Linux users.
#pragma once

// What ParseLongOption found in a word.
enum LongOptionResult {
    LONG_NOT_LONG = 0,     // not a "--" word; the short grammar reads it
    LONG_TAKEN = 1,        // a long option, now in settings
    LONG_END_OF_OPTIONS = 2,  // "--": every later word is a target name
};

// Reads one word.  "--help" shows the help screen and "--version" the
// version, both ending the process with status 0; "--undo", "--undo=FILE",
// "--history", "--no-journal" and "--jobs=N" (1 to JOBS_MAX) set their
// settings fields (FILE points into word,
// which must live for the run).  An unknown "--word" ends the run with
// error 1 naming the word as it was given.
int ParseLongOption(const char* word);
