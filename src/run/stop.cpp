// The stop flag, set from a signal handler and read between entries.
#include "run/stop.h"

#include <atomic>
#include <csignal>

#include "platform/platform.h"

// Read by every worker; lock-free, so the handler may set it.
static std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

static void OnStop(int sig) { stopSignal = sig; }

int CatchStop() { return CatchStopSignals(OnStop); }

int StopSignal() { return stopSignal; }

const char* StopSignalName(int sig)
{
    switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
    }
}

void ResetStop() { stopSignal = 0; }
