// The progress line: while a run goes on for more than a second with
// standard error on a terminal, one line there, rewritten in place at most
// ten times a second, says how far it is: the entries read so far, then
// the entries walked of those read, their rate and the time left.  It is
// erased before anything else reaches the terminal and at the end, and
// never written to a file or a pipe.
//
// Workers count with relaxed atomic adds, in batches; one ticker thread
// reads the counts and draws.  Without a line nothing is counted: each
// count is one test of a flag.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// What the run is doing, for the line's first word.
enum ProgressPhase { PROGRESS_IDLE, PROGRESS_READING, PROGRESS_RENAMING };

// Starts the line when standard error is a terminal (nothing otherwise);
// checking (-c) names the walk "checking" instead of "renaming".  Called
// once, by the main thread, before the first target.
void StartProgress(bool checking);

// Stops the ticker and erases the line; nothing when none was started.
// Called by the main thread, before the summary and before an error ends
// the run.
void EndProgress();

// Erases the line for good without waiting for the ticker, from any
// thread: for an exit that ends the process where it stands.
void DropProgress();

// ---- Counting, from any thread ------------------------------------------------

extern std::atomic<bool> progressCounting;

inline bool ProgressCounting() { return progressCounting.load(std::memory_order_relaxed); }

// The run enters phase (the main thread, per target).
void SetProgressPhase(ProgressPhase phase);

// count more entries have been read.
void AddProgressRead(uint64_t count);

// One more entry has been walked.  Counted in batches per thread.
void CountProgressStepSlow();
inline void CountProgressStep()
{
    if (ProgressCounting()) CountProgressStepSlow();
}

// ---- The terminal shared with the report --------------------------------------

// Before a write to stream (STREAM_OUT or STREAM_ERR): when the line may be
// on the terminal that stream writes to, takes the terminal from the
// ticker, erases the line and returns true; the caller writes, then calls
// ReleaseProgressScreen with what it wrote.  False, at the cost of one
// test, otherwise.
bool HoldProgressScreen(int stream);
void ReleaseProgressScreen(int stream, const char* text, size_t len);

// ---- The text ---------------------------------------------------------------

// What the line shows.  rate is entries walked per second, 0 while not
// known yet.
struct ProgressView {
    ProgressPhase phase;
    bool checking;
    uint64_t read;
    uint64_t walked;
    double rate;
};

// Writes the line's text (no control characters) into out, cut to size - 1
// bytes; returns its length.
size_t FormatProgress(const ProgressView& view, char* out, size_t size);
