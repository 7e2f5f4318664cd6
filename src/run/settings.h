// The run's configuration, written by the option parser and then only read
// (by every worker at once), and the fields of the program kept beside it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/platform.h"
#include "run/error_exit.h"

// A singly linked list of owned names in insertion order; null is empty.
struct NameNode {
    NameNode* next;
    char* name;
};
typedef NameNode* NameList;

struct Settings {
    int32_t toLower = 1;
    int32_t toUpper = 0;
    int32_t quietLevel = 2;
    int32_t checkOnly = 0;
    int32_t force = 0;
    int32_t bodyPart = 0;
    int32_t extPart = 0;
    int32_t partsChosen = 0;
    int32_t moreMixed = 0;
    int32_t longNameMode = 1;
    int32_t posixMatch = 0;
    int32_t kinds = 1;
    int32_t attrRequired = 0;
    int32_t attrExcluded = 0;
    NameList targets = nullptr;
    NameList excludes = nullptr;
    int32_t helpMode = 0;
    FILE* helpOut = nullptr;   // null stands for standard output
    int32_t recursive = 0;
    // Long options.
    int32_t noJournal = 0;     // --no-journal: this run writes no journal
    int32_t undo = 0;          // --undo[=FILE]: revert a journal instead of a run
    const char* undoJournal = nullptr;  // FILE of --undo=FILE, else null (the latest)
    int32_t history = 0;       // --history: list the kept journals instead of a run
    int32_t jobs = 0;          // --jobs=N: workers that rename; 0 as the machine allows
    int32_t version = 0;       // --version: the version text instead of a run
};

// The most workers --jobs takes.
constexpr int JOBS_MAX = 64;

// Size of targetFsName, with its terminator.
constexpr int FS_NAME_BUF = 16;

// Set before the walk of a target and only read during it.
struct RunState {
    char programName[PATH_BUF];
    char invocationPath[PATH_BUF];
    char posixPattern[PATH_BUF];
};

extern Settings settings;
extern RunState runState;

// Puts settings and runState back to their start-up values (for tests; the
// name lists are dropped without being freed).
void ResetSettings();

// Appends a heap copy of name to *list (null is an empty list).  A name
// holding '/' or '\' is stored in its absolute form.  Returns no error, or
// error 6 naming a name whose absolute form does not fit a path, or error 7
// when memory runs out; *list is then unchanged.
RunError AddString(NameList* list, const char* name);

// Releases every node of the list.
void FreeNameList(NameList head);
