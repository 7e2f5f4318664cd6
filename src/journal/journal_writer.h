// The journal writer: the one object that writes a run's journal, shared by
// the workers that record their steps concurrently.  All it keeps is under
// its one lock, and every field says so (GUARDED_BY), so that clang refuses
// code that touches one without the lock (thread_safety.h).  The driver
// makes one for each run, and the run hands it to the rename room.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "journal/journal.h"
#include "journal/journal_format.h"
#include "journal/thread_safety.h"
#include "platform/platform.h"

// The lock that every record goes out under.  A record takes well under a
// microsecond, while a worker put to sleep on a held lock wakes tens of
// microseconds after it is free (on a virtual machine its CPU may have to
// be woken first): with two workers recording a step each every few
// microseconds, that made a run with the journal on tmpfs 1.13 to 1.24
// times as long as one without.  So a worker that finds the lock held
// tries again for about as long as a few records take before it sleeps.
class CAPABILITY("mutex") RecordLock {
public:
    void lock() ACQUIRE();
    void unlock() RELEASE();
    // Takes the lock only if it is free: returns whether it did.
    bool try_lock() TRY_ACQUIRE(true);

private:
    static constexpr int SPINS = 200;
    std::mutex held;
};

// Holds a RecordLock from its making to the end of its scope.
class SCOPED_CAPABILITY RecordHold {
public:
    explicit RecordHold(RecordLock& lock) ACQUIRE(lock) : held(lock) { held.lock(); }
    ~RecordHold() RELEASE() { held.unlock(); }
    RecordHold(const RecordHold&) = delete;
    RecordHold& operator=(const RecordHold&) = delete;

private:
    RecordLock& held;
};

// One buffer collects the outcome marks of the steps made so far; the next
// intent is added behind them and the whole goes out in one append, so a
// step costs one append however many marks are pending.  The steps are
// numbered in the order their records are written.  Every public function
// takes the lock.  The object holds a buffer of some 600 KiB: it belongs in
// static or heap memory, not on a thread's stack.
class JournalWriter {
public:
    JournalWriter() = default;
    ~JournalWriter();
    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;

    // Lets this run write a journal; run (copied) describes it.  The file
    // is made at the first step that needs it.  Without this call (check
    // mode, --no-journal, tests) steps are made without a journal.
    void Start(const JournalRun& run) EXCLUDES(lock_);

    // Lets this run go on writing the journal path, the unfinished undo of
    // run.undoOf that an earlier run left: its steps are numbered on from
    // lastSeq, in the form of its version (2 or 3).  Returns 0, or an
    // error kind (PERR_BUSY: a running zarn holds it; PERR_INVALID: a form
    // not written on).
    int Resume(const JournalRun& run, const char* path, uint64_t lastSeq, int version) EXCLUDES(lock_);

    // Writes what is pending and, when no step was left unfinished, the
    // end mark, after a stop record when stopSignal (a signal's number, 0
    // for none) ended the run early; closes the journal.  A journal of a
    // run that changed nothing, or that could not be written whole, is
    // removed.  Runs on every exit once the journal exists.
    void End(int stopSignal = 0) EXCLUDES(lock_);

    // ---- Recording a step: the rename room makes the steps and records
    // each of them here, its intent before it is made, its outcome after.
    // Workers record concurrently.

    // Whether this run's steps are recorded: a journal was started, and is
    // open or can be made now (the file is made at the first step that
    // asks).
    bool Active() EXCLUDES(lock_);

    // Records step (a mv, mv2 or ea record, whose seq is set here) in the
    // directory that is the first dirLength bytes of path, before the step
    // is made: the marks pending, a "dir" line when the directory is
    // another than the last step's, and the record go out in one append.
    // The record must fit the writer's buffer: names under NAME_BUF bytes,
    // values at most JOURNAL_VALUE_MAX.  Returns the step's number, or 0
    // when it is not recorded (no journal, or the write failed); the step
    // is made all the same.
    uint64_t RecordStep(const char* path, size_t dirLength, JournalLine step) EXCLUDES(lock_);

    // Marks the step numbered seq done or failed; the mark goes out with
    // this thread's next record, or at the end.  A step numbered 0 (not
    // recorded) is passed over.
    void MarkStep(uint64_t seq, bool done) EXCLUDES(lock_);

    // Counts a step whose entry was left under a temporary name: its
    // journal then ends without the end mark and is kept, also when it
    // cannot be written whole, so that a later run puts the entry back.
    void CountStranded() EXCLUDES(lock_);

    // Ends the journal as End does, unless the lock is held: the end of
    // the process, which must neither wait for a thread still recording
    // nor write beside it.  A journal not ended stays as a killed run
    // leaves it, which recovery and undo understand.  Returns whether it
    // ended.
    bool EndIfFree() EXCLUDES(lock_);

    // The path of the journal this run leaves, into out (size bytes):
    // asked once End has run.  Returns false, out empty, when the run
    // leaves none (none made, or removed as its run changed nothing or it
    // could not be written whole).
    bool KeptPath(char* out, size_t size) EXCLUDES(lock_);

private:
    // Marks alone are flushed once this much has gathered.
    static constexpr size_t MARKS_FLUSH = 64 * 1024;
    // Pending marks, then a directory line of the longest path and the
    // largest intent: an attribute write with both values.
    static constexpr size_t BUFFER_SIZE = MARKS_FLUSH + 1024 + EscapedSize(PATH_BUF) +
                                          2 * EscapedSize(NAME_BUF) + 2 * EscapedSize(JOURNAL_VALUE_MAX);

    void StartLocked(const JournalRun& run) REQUIRES(lock_);
    void EndLocked(int stopSignal) REQUIRES(lock_);
    void Warn(const char* what, int err) REQUIRES(lock_);
    void Put(const JournalLine& line) REQUIRES(lock_);
    bool RemovedWhenBroken() REQUIRES(lock_);
    int Flush() REQUIRES(lock_);
    void HookExit() REQUIRES(lock_);
    void Prune(const char* dir) REQUIRES(lock_);
    std::string OpeningRecords() REQUIRES(lock_);
    int Open() REQUIRES(lock_);
    bool IsActive() REQUIRES(lock_);
    uint64_t BeginIntent(const char* dir, size_t dirLength, const char* dirLine = nullptr, size_t dirLineLength = 0)
        REQUIRES(lock_);
    void PutMark(uint64_t mark) REQUIRES(lock_);
    void PutPendingMarks() REQUIRES(lock_);
    void PutOwnMark() REQUIRES(lock_);
    uint64_t RecordLocked(const char* path, size_t dirLength, JournalLine step) REQUIRES(lock_);
    uint64_t EndIntent(const JournalLine& line) REQUIRES(lock_);

    RecordLock lock_;
    bool wanted_ GUARDED_BY(lock_) = false;
    bool broken_ GUARDED_BY(lock_) = false;     // could not be written: warned once, no more tries
    bool resumed_ GUARDED_BY(lock_) = false;    // an earlier run's journal, written on
    bool kept_ GUARDED_BY(lock_) = false;       // path_ names a journal made or written on, not removed
    int version_ GUARDED_BY(lock_) = 0;         // the form its records are written in
    int handle_ GUARDED_BY(lock_) = -1;
    JournalRun run_ GUARDED_BY(lock_);
    uint64_t seq_ GUARDED_BY(lock_) = 0;
    int stranded_ GUARDED_BY(lock_) = 0;        // steps left under a temporary name
    int64_t timeNs_ GUARDED_BY(lock_) = 0;      // of the opening records, 0 unknown
    int done_ GUARDED_BY(lock_) = 0;            // steps completed
    size_t used_ GUARDED_BY(lock_) = 0;         // bytes waiting in buffer
    char path_[PATH_BUF] GUARDED_BY(lock_) = {};
    char dir_[PATH_BUF] GUARDED_BY(lock_) = {}; // the directory of the last "dir" line written
    size_t dirLength_ GUARDED_BY(lock_) = 0;
    bool pruneWarned_ GUARDED_BY(lock_) = false; // journals that could not be removed: said once
    char buffer_[BUFFER_SIZE] GUARDED_BY(lock_);
    // The mark of each recording thread's latest step (seq * 2 + 1 when
    // done, seq * 2 when failed, 0 none), by the thread's slot.  It goes out
    // with that thread's next record, or at the end: so a step takes the
    // lock once, not twice, and two workers meet on it half as often.
    // Threads may share a slot: whoever takes a mark out of it writes it.
    // Each slot has a cache line of its own, so that two workers marking
    // their steps do not pass one line back and forth.
    static constexpr unsigned MARK_SLOTS = 64;
    struct alignas(64) PendingMark {
        std::atomic<uint64_t> mark{0};
    };
    PendingMark pendingMarks_[MARK_SLOTS];
    // Which start of the writer, and which form of records, a thread's
    // records made before taking the lock are for: copies of what is set
    // under the lock at a start, read without it.
    std::atomic<uint64_t> stamp_{0};
    std::atomic<int> recordVersion_{0};
};
