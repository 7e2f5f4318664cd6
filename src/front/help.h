// The help screen and its pager.
#pragma once

// The version text and the release line of the banner and help header.
extern const char* const VERSION_TEXT;
extern const char* const RELEASE_TEXT;
// The bare version number that --version prints.
extern const char* const VERSION_NUMBER;
// The two lines that end --version's text: the licence, and that there is
// no warranty.
extern const char* const LICENCE_TEXT;

// Writes the header, the syntax and options block and (with helpMode bit 2)
// the long options and the description block to settings.helpOut.
void ShowHelp();

// Points settings.helpOut at a pipe to $PAGER when usePager is set and
// PAGER is present and not empty, else at standard output.
void OpenPager(int usePager);

// Closes the pager's pipe, if one is open, and waits for the pager.
void ClosePager();

// The report of a run that code 0 or 8 ends: for code 8 its heading on
// standard error, then the help screen (through the pager as
// settings.helpMode asks), then text (null for none) and a line end on
// standard error.  Ending the process is the caller's.
void ShowHelpReport(int code, const char* text);
