// The stop flag, set from a signal handler and read between entries.
#include "run/stop.h"

#include <csignal>

#include "platform/platform.h"

static volatile sig_atomic_t stopSignal = 0;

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
