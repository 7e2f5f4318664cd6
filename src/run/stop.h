// A stop signal (interrupt, terminate, hangup) ends the run in order: the
// entry in hand is finished, the report and the summary are written, and
// the process ends with 128 plus the signal's number.
#pragma once

// Starts catching the stop signals.  Returns 0, or a negative error kind
// when they cannot be caught (the run then goes on without).
int CatchStop();

// 0 while no stop signal has arrived, else its number.
int StopSignal();

// "SIGINT", "SIGTERM" or "SIGHUP" for those numbers, else "a signal".
const char* StopSignalName(int sig);

// Forgets a signal that arrived, for tests.
void ResetStop();
