// What one worker converts entries with, and what it adds up on the way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "run/quote.h"
#include "run/run.h"
#include "walk/walk.h"

// What the case rule knows of the parts of a name converted so far, and
// tells of the part it converted last.
struct CaseState {
    bool capitalisedSoFar = true;
    bool noLowerSeen = true;
    bool noUpperSeen = true;
    // A part's new form would pass NAME_MAX_LEN bytes; only ever set.
    bool tooLong = false;
};

// One worker's state: the run it works for, its walker, its counts, and
// the working storage of the entry in hand.  Passed to everything that
// converts or reports an entry; a second worker is a second such object.
struct EntryWork {
    explicit EntryWork(Run& run) : run(run) {}
    EntryWork(const EntryWork&) = delete;
    EntryWork& operator=(const EntryWork&) = delete;

    Run& run;
    Walker walker;
    RunCounts counts;
    int dirChanges = 0;      // changes in the directory the report frames
    bool countLineOpen = false;   // its header waits for its count line
    CaseState caseState;
    // Per-entry marks, cleared for every entry.
    bool moveTried = false;
    bool eaWriteTried = false;
    // Set when the worker must end the run: the code and its text.
    int fatalCode = 0;
    const char* fatalText = nullptr;

    // The parts of the entry's path, after the leading-dot rule.
    char dir[PATH_BUF] = "";
    char body[NAME_BUF] = "";
    char ext[NAME_BUF] = "";
    size_t bodyLen = 0;
    size_t extLen = 0;
    // Work copies that the case rule rewrites, and what they join into.
    char newBody[NAME_BUF] = "";
    char newExt[NAME_BUF] = "";
    char newPath[PATH_BUF] = "";
    char newName[2 * NAME_BUF] = "";
    // The length of dir, the first bytes of the path last split whole; 0
    // when they may not be reused.
    int frontLen = 0;

    // The long-name step's working strings, and the attribute's value as
    // read, for the journal.
    char longBody[NAME_BUF] = "";
    char longExt[NAME_BUF] = "";
    char workBody[NAME_BUF] = "";
    char workExt[NAME_BUF] = "";
    char longPath[PATH_BUF] = "";
    char longName[2 * NAME_BUF] = "";
    char fsDir[PATH_BUF] = "";
    unsigned char oldValue[65536] = {};

    // A report line is put together here and written at once.
    OutLine line;
    // The path of an entry put back from a temporary name.
    char recovered[PATH_BUF] = "";
    // Once the run has met a symbolic link, each rename this worker made
    // (or, in check mode, would make): the entry's path as read, then its
    // new name.  The run's end reads them (convert/links.h).
    std::vector<std::pair<std::string, std::string>> renamesForLinks;
};
