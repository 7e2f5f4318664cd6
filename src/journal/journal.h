// The rename journal: what a run is about to do, written before it does it,
// so that a run cut short can be finished and a finished run undone.
//
// Every real run that changes something records each rename and each
// attribute write in a journal file of its own (journal_format.h gives the
// lines) in the directory that JournalDir names.  A step's intent is
// handed to the platform in one append before the step; its outcome is
// kept and goes out with the next intent, at the end of the run and on
// every exit.  The kernel holds what was written when the process is
// killed at any instant; a crash of the file system is not provided for
// (no fsync).  The newest journals are kept, within a count and a size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "journal/journal_format.h"
#include "platform/platform.h"

// How many journals are kept, and how many bytes they may take together,
// unless the run says otherwise.
constexpr int JOURNAL_KEEP = 20;
constexpr int64_t JOURNAL_KEEP_BYTES = int64_t{256} << 20;

// ---- Writing ---------------------------------------------------------------
// These reach the process's one journal writer (JournalWriter,
// journal_writer.h), whose lock each of them takes.

// What a journal's first records tell of its run, and what it keeps.
struct JournalRun {
    int argc = 0;                      // the command line as typed
    char* const* argv = nullptr;
    const char* release = "";          // the version that wrote it
    const char* undoOf = nullptr;      // the journal an undo reverts
    bool redo = false;                 // undoOf is itself an undo: this run redoes
    int keep = JOURNAL_KEEP;
    int64_t keepBytes = JOURNAL_KEEP_BYTES;
};

// A run's journal is written by its JournalWriter (journal_writer.h): the
// driver makes one per run, and the rename room records each step in it.

// ---- Recording a step ------------------------------------------------------
// The largest attribute value a step record holds (Linux keeps at most
// 64 KiB); a write of a larger one is made unrecorded.
constexpr int32_t JOURNAL_VALUE_MAX = 65536;

// ---- Reading ---------------------------------------------------------------

// Step states after a journal's marks are read.
enum JournalStepState { STEP_OPEN = 0, STEP_DONE = 1, STEP_FAILED = 2 };

// A journal read whole into memory and checked line by line.
struct JournalText {
    std::vector<char> text;           // the file, lines parsed in place
    int version = 0;
    const char* time = "";            // of the run, ISO 8601 (version 2)
    int64_t timeNs = 0;               // the same in nanoseconds since 1970; 0 unknown
    const char* cwd = "";
    const char* command = "";
    const char* undoOf = nullptr;     // the journal this run reverted
    bool redo = false;                // undoOf was an undo (version 4)
    const char* stopSignal = nullptr; // the stop signal that ended the run early
    std::vector<JournalLine> lines;   // the step records (mv, mv2, ea) in order
    std::vector<const char*> dirs;    // for each of them, the directory in force,
    std::vector<const char*> media;   // its medium ("" not known; null before version 3)
    std::vector<size_t> lineNumbers;  // and the line of the step's record
    std::vector<uint8_t> state;       // by step number: a JournalStepState
    bool ended = false;               // the run's end mark is the last record
    bool settled = false;             // end or recovered is the last record
    size_t badLine = 0;               // the first line the writer never makes
};

// Reads the journal open as handle, refusing anything its writer never
// makes: a first line that is no header, a malformed record, a step before
// any directory or out of order, a mark of a step not recorded or marked
// twice, two journals reverted, anything but the end mark after a stop
// record, anything after the end mark or bytes after zeros that end it;
// a directory at or below notBelow (the journal directory), when given.
// A record cut short by a killed writer (no line feed, zero bytes after)
// ends the text.  Returns 0; PERR_INVALID with badLine set; or another
// negative error kind.
int ReadJournal(int handle, JournalText* out, const char* notBelow = nullptr);

// Reads only what the journal open as handle says of its run: the header
// and the records before the first directory (cwd, cmd, undo, redo), and
// whether it ends with the end mark; no step.  For the choice of a journal
// among many, which then is read whole.  Returns 0; PERR_INVALID with
// badLine set when those records are not the writer's; or another
// negative error kind.
int ReadJournalOpening(int handle, JournalText* out);

// Nanoseconds since 1970 of an ISO 8601 time as the writer writes it, or 0.
int64_t TimeNs(const char* text);

// Whether the journal open as handle ends settled (end or recovered).
bool JournalSettled(int handle);

// Whether the journal open as handle ends with its run's end mark.
bool JournalEnded(int handle);

// The largest journal read; a larger file is refused (PERR_TOO_LARGE)
// before any of it is read.  A run has no bound on its steps (the walk
// takes as many entries as memory holds), so this is no size the writer
// keeps under but one far past any run's: 4 GiB are some forty million
// renames of ordinary names, while the largest record, an attribute write
// with both values escaped, is 0.6 MiB.  Reading a journal takes its size
// in memory, which a machine that made such a run can give.
constexpr int64_t JOURNAL_MAX_BYTES = int64_t{4} << 30;

// Fills names with the names of the journals in dir, oldest first.
// Returns 0; PERR_NOT_FOUND when dir does not exist (names empty); or
// another error kind when it exists and cannot be listed.
int ListJournals(const char* dir, std::vector<std::string>* names);

// Writes into path the journal of the run made last, passing over blank
// ones and entries that are no regular file.  Returns 0, PERR_NOT_FOUND
// when there is none, or another error kind; path then holds the journal
// directory when that is what could not be listed, else is empty.
int LatestJournal(char* path, int size);

// Whether the journal at path holds nothing but zero bytes, or nothing: a
// run killed between making it and writing its first record left it.
// False when it cannot be read.
bool JournalBlank(const char* path);

// ---- Recovery ----------------------------------------------------------------

// Finishes the two-step renames that earlier runs left under a temporary
// name (to the new name, failing that back to the old one), and removes the
// temporary link of a link fix cut short, with a line on standard error for
// each.  Journals of running processes are left alone;
// a step whose directory cannot be reached stays for a later run, said
// once.  Returns the number of entries still under a temporary name.
int RecoverJournals();

// When the name of path is a temporary name that a run no longer running
// left (".zarn-RUN-N-NAME"), renames it to NAME, never replacing anything,
// with a line on standard error, and returns true; recovered (PATH_BUF
// bytes) then holds the entry's path now, or is empty when it could not
// be renamed.  Returns false for any other name.
bool RecoverTempName(const char* path, char* recovered);

