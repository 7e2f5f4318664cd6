// The help screen and its pager.
#pragma once

#include <csignal>
#include <cstdio>

#include "front/options.h"

// The version text and the release line of the banner and help header.
extern const char* const VERSION_TEXT;
extern const char* const RELEASE_TEXT;
// The bare version number that --version prints.
extern const char* const VERSION_NUMBER;
// The two lines that end --version's text: the licence, and that there is
// no warranty.
extern const char* const LICENCE_TEXT;

// Writes the header, the syntax and options block and (when full) the long
// options and the description block to out, with the program's names.
void ShowHelp(FILE* out, const ProgramName& program, bool full);

// Where the help screen goes: a pipe to $PAGER, or standard output; and the
// SIGPIPE disposition in force before the pager was started.
struct Pager {
    FILE* out = stdout;
    void (*savedSigpipe)(int) = SIG_DFL;
};

// A pager on a pipe to $PAGER when usePager is set and PAGER is present and
// not empty, else standard output.  A pager that cannot be started leaves
// standard output after one warning line on standard error.
Pager OpenPager(bool usePager);

// Closes the pager's pipe, if one is open, and waits for the pager; the
// pager is standard output after.
void ClosePager(Pager& pager);

// The report of a run that code 0 or 8 ends: for code 8 its heading on
// standard error, then the help screen that help says (through the pager
// for FullPaged), then text (null for none) and a line end on standard
// error.  Ending the process is the caller's.
void ShowHelpReport(int code, const char* text, const ProgramName& program, HelpMode help);
