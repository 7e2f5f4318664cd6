// The progress line on standard error's terminal, drawn by one ticker
// thread from counts the readers and workers add to.
#include "run/progress.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/platform.h"

std::atomic<bool> progressCounting{false};

namespace {

using Clock = std::chrono::steady_clock;

// A line waits this long into the run: a short run shows none.
constexpr auto QUIET_START = std::chrono::seconds(1);
// Ten lines a second at most.
constexpr auto TICK = std::chrono::milliseconds(100);
// A worker adds its walked entries this many at a time.
constexpr uint32_t STEP_BATCH = 64;

std::atomic<int> phase{PROGRESS_IDLE};
std::atomic<uint32_t> phaseChanges{0};
std::atomic<uint64_t> readCount{0};
std::atomic<uint64_t> walkedCount{0};
thread_local uint32_t stepsPending = 0;

// Whether the line may be on the terminal each stream writes to; set
// before the ticker starts and cleared once the line is gone for good.
std::atomic<bool> sharesScreen[3];

// The terminal: whoever holds it may write there.
std::mutex screenLock;
bool lineShown = false;    // the line is on the terminal now
bool outMidLine = false;   // standard output (a terminal) ended its last write inside a line
bool dropped = false;      // no line is drawn again
char shownText[256];       // the text of the line last drawn
size_t shownLength = 0;

// The ticker, and its stop.
std::mutex tickLock;
std::condition_variable tickChanged;
bool stopping = false;
std::thread* ticker = nullptr;
bool checkingRun = false;

const char ERASE[] = "\r\033[K";

void EraseLine()
{
    if (!lineShown) return;
    fwrite(ERASE, 1, sizeof ERASE - 1, stderr);
    lineShown = false;
}

// Draws view, unless standard output is in the middle of a line there.
void Draw(const ProgressView& view)
{
    char text[256];
    size_t len = FormatProgress(view, text, sizeof text);
    // A line as wide as the terminal would wrap, and '\r' go back to its
    // second row only.
    int columns = TerminalColumns(STREAM_ERR);
    if (columns > 1 && len > static_cast<size_t>(columns - 1)) len = static_cast<size_t>(columns - 1);
    std::lock_guard<std::mutex> hold(screenLock);
    if (dropped || (sharesScreen[STREAM_OUT].load(std::memory_order_relaxed) && outMidLine)) return;
    // A line that is there already is not written again.
    if (lineShown && len == shownLength && memcmp(text, shownText, len) == 0) return;
    memcpy(shownText, text, len);
    shownLength = len;
    char line[sizeof text + 8];
    line[0] = '\r';
    memcpy(line + 1, text, len);
    memcpy(line + 1 + len, ERASE + 1, sizeof ERASE - 2);
    fwrite(line, 1, 1 + len + sizeof ERASE - 2, stderr);
    lineShown = true;
}

void Tick()
{
    const Clock::time_point start = Clock::now();
    // The rate is taken over the walk of the current target.
    uint32_t seenChanges = ~0u;
    Clock::time_point walkStart = start;
    uint64_t walkedAtStart = 0;
    std::unique_lock<std::mutex> hold(tickLock);
    while (!stopping) {
        tickChanged.wait_for(hold, TICK);
        if (stopping) break;
        Clock::time_point now = Clock::now();
        ProgressView view;
        view.phase = static_cast<ProgressPhase>(phase.load(std::memory_order_relaxed));
        view.checking = checkingRun;
        view.read = readCount.load(std::memory_order_relaxed);
        view.walked = walkedCount.load(std::memory_order_relaxed);
        view.rate = 0;
        uint32_t changes = phaseChanges.load(std::memory_order_relaxed);
        if (changes != seenChanges) {
            seenChanges = changes;
            walkStart = now;
            walkedAtStart = view.walked;
        }
        double seconds = std::chrono::duration<double>(now - walkStart).count();
        if (seconds >= 0.5 && view.walked > walkedAtStart) view.rate = static_cast<double>(view.walked - walkedAtStart) / seconds;
        if (now - start < QUIET_START || view.phase == PROGRESS_IDLE) continue;
        Draw(view);
    }
}

}  // namespace

void StartProgress(bool checking)
{
    if (ticker || StreamIsTerminal(STREAM_ERR) != 1) return;
    checkingRun = checking;
    sharesScreen[STREAM_ERR].store(true, std::memory_order_relaxed);
    sharesScreen[STREAM_OUT].store(StreamIsTerminal(STREAM_OUT) == 1, std::memory_order_relaxed);
    progressCounting.store(true, std::memory_order_relaxed);
    try {
        ticker = new std::thread(Tick);
    } catch (...) {
        // A run without its progress line is still the same run.
        ticker = nullptr;
        progressCounting.store(false, std::memory_order_relaxed);
        sharesScreen[STREAM_ERR].store(false, std::memory_order_relaxed);
        sharesScreen[STREAM_OUT].store(false, std::memory_order_relaxed);
    }
}

void EndProgress()
{
    if (!ticker) return;
    {
        std::lock_guard<std::mutex> hold(tickLock);
        stopping = true;
    }
    tickChanged.notify_all();
    ticker->join();
    delete ticker;
    ticker = nullptr;
    DropProgress();
}

void DropProgress()
{
    if (!sharesScreen[STREAM_ERR].load(std::memory_order_relaxed)) return;
    std::lock_guard<std::mutex> hold(screenLock);
    EraseLine();
    dropped = true;
    progressCounting.store(false, std::memory_order_relaxed);
    sharesScreen[STREAM_OUT].store(false, std::memory_order_relaxed);
    sharesScreen[STREAM_ERR].store(false, std::memory_order_relaxed);
}

void SetProgressPhase(ProgressPhase next)
{
    if (!ProgressCounting()) return;
    phase.store(next, std::memory_order_relaxed);
    phaseChanges.fetch_add(1, std::memory_order_relaxed);
}

void AddProgressRead(uint64_t count)
{
    if (ProgressCounting() && count) readCount.fetch_add(count, std::memory_order_relaxed);
}

void CountProgressStepSlow()
{
    if (++stepsPending < STEP_BATCH) return;
    walkedCount.fetch_add(stepsPending, std::memory_order_relaxed);
    stepsPending = 0;
}

bool HoldProgressScreen(int stream)
{
    if (!sharesScreen[stream].load(std::memory_order_relaxed)) return false;
    screenLock.lock();
    EraseLine();
    return true;
}

void ReleaseProgressScreen(int stream, const char* text, size_t len)
{
    if (stream == STREAM_OUT && len > 0) outMidLine = text[len - 1] != '\n';
    screenLock.unlock();
}

// A count of seconds as "m:ss", or "h:mm:ss" from an hour on.
static void PutDuration(uint64_t seconds, char* out, size_t size)
{
    if (seconds >= 3600)
        snprintf(out, size, "%llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600),
                 static_cast<unsigned long long>(seconds / 60 % 60), static_cast<unsigned long long>(seconds % 60));
    else
        snprintf(out, size, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                 static_cast<unsigned long long>(seconds % 60));
}

size_t FormatProgress(const ProgressView& view, char* out, size_t size)
{
    if (size == 0) return 0;
    using ull = unsigned long long;
    int n;
    if (view.phase == PROGRESS_READING) {
        n = snprintf(out, size, "reading: %llu entries", static_cast<ull>(view.read));
    } else {
        // A worker's last batch may still be out: the count never shows
        // more walked than read.
        uint64_t planned = view.read > view.walked ? view.read : view.walked;
        const char* word = view.checking ? "checking" : "renaming";
        n = snprintf(out, size, "%s: %llu of %llu entries", word, static_cast<ull>(view.walked),
                     static_cast<ull>(planned));
        if (view.rate >= 1 && n >= 0 && static_cast<size_t>(n) < size) {
            char left[32];
            PutDuration(static_cast<uint64_t>(static_cast<double>(planned - view.walked) / view.rate + 0.5), left,
                        sizeof left);
            n += snprintf(out + n, size - static_cast<size_t>(n), ", %llu/s, %s left",
                          static_cast<ull>(view.rate + 0.5), left);
        }
    }
    if (n < 0) n = 0;
    return static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1;
}
