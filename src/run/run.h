// One run of the program: the options it was given, what holds for the
// target being walked, and what the run has done.  Every worker and the
// undo get a reference to the one Run, and share nothing else.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/platform.h"
#include "run/options.h"

// What a run, or one worker of it, has done: added up at the end.
struct RunCounts {
    int32_t changed = 0;     // names changed (real names and long names)
    int32_t eaChanged = 0;   // of them, .LONGNAME attributes
    int32_t failed = 0;      // changes that failed, or would fail

    void Add(const RunCounts& other)
    {
        changed += other.changed;
        eaChanged += other.eaChanged;
        failed += other.failed;
    }
};

// What is found out once per target, at its first entry, and holds for
// every worker that walks it.
struct TargetCheck {
    std::atomic<bool> done{false};
    std::mutex lock;
    char fsName[FS_NAME_BUF] = "";
    LongNameMode longNameMode = LongNameMode::Off;   // the mode in force on the target
    bool passOver = false;   // nothing of the target can be converted
    void Reset()
    {
        done.store(false);
        fsName[0] = '\0';
        longNameMode = LongNameMode::Off;
        passOver = false;
    }
};

class JournalWriter;
struct Plan;

struct Run {
    Run(const Options& options, JournalWriter& journal) : options(options), journal(journal) {}
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    const Options& options;

    // Per target: written by the main thread before the target's walk
    // starts, read by every worker during it.
    char posixPattern[PATH_BUF] = "";   // -p: the target's name part, matched case-sensitively
    TargetCheck target;                 // the file system, told at the first entry

    // The run's journal writer, whose steps the workers record in it; made
    // and owned by the driver.  The journal room lies above this one, so
    // the type is only named here.
    JournalWriter& journal;

    // What the whole run has done, added up from the workers at the end.
    RunCounts totals;

    // The plan the walk of a check run gathers, one step per rename it
    // finds, when the run is to be confirmed or edited first; else null.
    // Gathered on one worker only.
    Plan* plan = nullptr;
    // The journal an undo reverts, once it is known; else empty.
    char reverted[PATH_BUF] = "";
};
