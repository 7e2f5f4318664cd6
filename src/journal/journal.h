// The rename journal: what a run is about to do, written before it does it,
// so that a run cut short can be finished and a finished run undone.
//
// Every real run records each rename and each attribute write in a journal
// file of its own (journal_format.h gives the lines) in the directory that
// JournalDir names.  A step's intent is handed to the platform in one
// append before the step; its outcome is kept and goes out with the next
// intent, at the end of the run and on every exit.  The kernel holds what was written when the
// process is killed at any instant; a crash of the file system is not
// provided for (no fsync).  The last JOURNAL_KEEP journals are kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "journal/journal_format.h"
#include "platform/platform.h"

constexpr int JOURNAL_KEEP = 20;
// The beginning of every temporary name of a two-step rename.
constexpr char JOURNAL_TEMP_PREFIX[] = ".zarn-";

// ---- Writing ---------------------------------------------------------------

// Lets this run write a journal.  The file is made at the first step that
// needs it, so a run that renames nothing leaves none.  Without this call
// (check mode, --no-journal, tests) steps are made without a journal.
void JournalStart();

// Writes what is pending and, when no step was left unfinished, the end
// mark; closes the journal.  Runs on every exit once the journal exists.
void JournalEnd();

// Renames from to to (two paths of one directory) without ever replacing
// another entry.  A case-only change that finds the entry itself under the
// new name (a file system that ignores case) goes through a fresh temporary
// name, each step no-replace; when the second step fails the entry goes
// back, and when that fails too, a line on standard error names the
// temporary name that holds it and the journal keeps it for the next run.
// Returns 0, or the error kind of the step that failed.
int JournalMove(const char* from, const char* to, bool isDirectory);

// Writes record as the attribute name of path, oldValue (oldSize bytes)
// being its value before.  Returns WriteEa's result.
int JournalWriteEa(const EaRecord* record, const unsigned char* oldValue, int32_t oldSize,
                   const char* path, const char* name, bool isDirectory);

// ---- Reading ---------------------------------------------------------------

// Step states after a journal's marks are read.
enum JournalStepState { STEP_OPEN = 0, STEP_DONE = 1, STEP_FAILED = 2 };

// A journal read whole into memory.
struct JournalText {
    std::vector<char> text;           // the file, lines parsed in place
    std::vector<JournalLine> lines;   // the step records (mv, mv2, ea) in order
    std::vector<const char*> dirs;    // for each of them, the directory in force
    std::vector<uint8_t> state;       // by sequence number: a JournalStepState
    bool ended = false;               // the end mark was read
    bool endsInLineFeed = true;       // false when the last line was cut short
};

// Reads the journal open as handle.  Returns 0, or a negative error kind.
int ReadJournal(int handle, JournalText* out);

// Whether the journal open as handle ends with the end mark.
bool JournalEnded(int handle);

// Writes into path the journal of the run made last.  Returns 0,
// PERR_NOT_FOUND when there is none, or another error kind.
int LatestJournal(char* path, int size);

// ---- Recovery ----------------------------------------------------------------

// Finishes the two-step renames that earlier runs left under a temporary
// name (to the new name, failing that back to the old one), with a line on
// standard error for each.  Journals of running processes are left alone.
// Returns the number of entries still under a temporary name.
int RecoverJournals();

// ---- Helpers shared by the files of the module -----------------------------------

// The names of the journals in dir, oldest first.
std::vector<std::string> ListJournals(const char* dir);
// Whether a and b differ at most in the case of their letters, by the
// locale's letters (as the case rule changes them).
bool EqualIgnoringCase(const char* a, const char* b);
