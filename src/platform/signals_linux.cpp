// Stop signals: the first one is handed to the program, which finishes the
// entry in hand and ends the run in order; a second one ends the process as
// the signal's default action does, for a user who will not wait.
#include "platform/platform.h"

#include <csignal>
#include <cstring>

static const int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};
static void (*stopHandler)(int);
static volatile sig_atomic_t stopSeen = 0;

static void OnStopSignal(int sig)
{
    if (stopSeen) {
        // Blocked while this handler runs, the raised signal is delivered
        // with its default action as soon as the handler returns.
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    stopSeen = 1;
    stopHandler(sig);
}

static int LinuxCatchStop(void (*handler)(int))
{
    stopHandler = handler;
    stopSeen = 0;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = OnStopSignal;
    // Writes and directory reads carry on after the handler: a signal must
    // not turn into a failed write of the report.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int sig : stopSignals) sigaddset(&action.sa_mask, sig);
    for (int sig : stopSignals) {
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) != 0) return LastErrorKind();
        // A signal ignored from the start (nohup, a background job) stays so.
        if (old.sa_handler == SIG_IGN) continue;
        if (sigaction(sig, &action, nullptr) != 0) return LastErrorKind();
    }
    return 0;
}

const SignalOps linuxSignalOps = {LinuxCatchStop};
