// The journal writer, which the rename room (src/rename) calls to record
// each step it makes.  One buffer collects the outcome marks of the steps
// made so far; the next intent is added behind them and the whole goes out
// in one append, so a step costs one append however many marks are
// pending.  Every record is written by EncodeJournalLine, the one writer of
// the format.
#include "journal/journal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "run/output.h"

namespace {

// Marks alone are flushed once this much has gathered.
constexpr size_t MARKS_FLUSH = 64 * 1024;
// The medium of a directory line, and how many directories' media are kept.
constexpr int MEDIUM_BUF = 100;
constexpr unsigned MEDIA_KEPT = 8;
// Pending marks, then a directory line of the longest path and the largest
// intent: an attribute write with both values.
constexpr size_t BUFFER_SIZE = MARKS_FLUSH + 1024 + EscapedSize(PATH_BUF) +
                               2 * EscapedSize(NAME_BUF) + 2 * EscapedSize(JOURNAL_VALUE_MAX);

struct Journal {
    bool wanted;
    bool broken;          // could not be written: warned once, no more tries
    bool exitHooked;
    bool resumed;         // an earlier run's journal, written on
    int version;          // the form its records are written in
    int handle = -1;
    JournalRun run;
    uint64_t seq;
    int stranded;         // steps left under a temporary name
    int64_t timeNs;       // of the opening records, 0 unknown
    int done;             // steps completed
    size_t used;          // bytes waiting in buffer
    char path[PATH_BUF];
    char dir[PATH_BUF];   // the directory of the last "dir" line written
    size_t dirLength;
    bool pruneWarned;     // journals that could not be removed: said once
    // The media of the directories written last: two workers alternate
    // between their directories, and each new "dir" line needs its medium.
    struct KnownMedium {
        std::string dir;
        char medium[MEDIUM_BUF];
    } media[MEDIA_KEPT];
    unsigned mediaNext;
    char buffer[BUFFER_SIZE];
};
Journal journal;
// Workers record their steps into the one journal: each record, with the
// marks before it, goes out whole under this lock, and the steps are
// numbered in the order their records are written.  A record takes well
// under a microsecond, while a worker put to sleep on a held lock wakes
// tens of microseconds after it is free (on a virtual machine its CPU may
// have to be woken first): with two workers recording a step each every
// few microseconds, that made a run with the journal on tmpfs 1.13 to 1.24
// times as long as one without.  So a worker that finds the lock held
// tries again for about as long as a few records take before it sleeps.
class RecordLock {
public:
    void lock()
    {
        for (int i = 0; i < SPINS; i++) {
            if (held.try_lock()) return;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        held.lock();
    }
    void unlock() { held.unlock(); }

private:
    static constexpr int SPINS = 200;
    std::mutex held;
};
RecordLock journalLock;

void Warn(const char* what, int err)
{
    if (journal.broken) return;
    journal.broken = true;
    ReportNames({"no journal is written (", what, ": ", PlatformErrorText(err),
                 "); the run goes on without one"});
}

void Put(const JournalLine& line)
{
    journal.used += EncodeJournalLine(line, journal.buffer + journal.used, journal.version);
}

// Whether the journal file is removed when it cannot be kept whole: a
// journal missing some of its run's steps would be undone as if it were
// the whole run.  An earlier run's journal, written on, and one holding a
// step still under a temporary name stay, for recovery.
bool RemovedWhenBroken() { return !journal.resumed && journal.stranded == 0; }

// Sends the buffer in one append.  Returns 0 or a negative error kind.  A
// journal that cannot be written is removed (see RemovedWhenBroken) and
// the run goes on without one.
int Flush()
{
    if (journal.used == 0 || journal.handle < 0) return 0;
    int result = JournalFileAppend(journal.handle, journal.buffer, journal.used);
    journal.used = 0;
    if (result < 0) {
        Warn(journal.path, result);
        JournalFileClose(journal.handle);
        journal.handle = -1;
        if (RemovedWhenBroken()) JournalFileRemove(journal.path);
    }
    return result;
}

void AtExit() { JournalEnd(); }

void HookExit()
{
    if (!journal.exitHooked) atexit(AtExit);
    journal.exitHooked = true;
}

// The size of the journal path, or -1 when it cannot be read.
int64_t JournalSize(const char* path, bool* settled)
{
    int handle;
    if (JournalFileOpenRead(path, &handle) != 0) return -1;
    int64_t size = -1;
    if (JournalFileSize(handle, &size) != 0) size = -1;
    *settled = JournalSettled(handle);
    JournalFileClose(handle);
    return size;
}

// Drops the oldest settled journals beyond the number and the bytes kept.
// Only settled journals count: the others stay whatever the bounds (one a
// running process writes, one with steps still under a temporary name, a
// file that is no journal of ours), so they cannot push the settled ones
// out.  The newest journal stays.  Those that cannot be removed are said
// once a run.
void Prune(const char* dir)
{
    std::vector<std::string> names;
    if (ListJournals(dir, &names) != 0) return;
    std::vector<int64_t> sizes(names.size());
    std::vector<bool> settled(names.size());
    size_t count = 0;
    int64_t total = 0;
    char path[PATH_BUF];
    for (size_t i = 0; i < names.size(); i++) {
        bool done = false;
        sizes[i] = snprintf(path, sizeof path, "%s%s", dir, names[i].c_str()) < PATH_BUF
                       ? JournalSize(path, &done) : -1;
        settled[i] = done && sizes[i] >= 0;
        if (!settled[i]) continue;
        count++;
        total += sizes[i];
    }
    int stuck = 0;
    for (size_t i = 0; i + 1 < names.size(); i++) {
        if (count <= static_cast<size_t>(journal.run.keep) && total <= journal.run.keepBytes) break;
        if (!settled[i]) continue;
        snprintf(path, sizeof path, "%s%s", dir, names[i].c_str());
        if (JournalFileRemove(path) != 0) stuck++;
        count--;
        total -= sizes[i];
    }
    if (stuck > 0 && !journal.pruneWarned) {
        journal.pruneWarned = true;
        char number[24];
        snprintf(number, sizeof number, "%d", stuck);
        ReportNames({"", dir, ": ", number,
                     stuck == 1 ? " old journal cannot be removed" : " old journals cannot be removed"});
    }
}

// The medium of the directory, the first dirLength bytes of path, as a
// "dir" line gives it ("" when it cannot be told).  Called with
// journalLock held.
const char* DirMedium(const char* path, size_t dirLength)
{
    for (const auto& known : journal.media)
        if (known.dir.size() == dirLength && memcmp(known.dir.data(), path, dirLength) == 0) return known.medium;
    auto& slot = journal.media[journal.mediaNext++ % MEDIA_KEPT];
    slot.dir.assign(path, dirLength);
    if (QueryMedium(slot.dir.c_str(), slot.medium, sizeof slot.medium) != 0) slot.medium[0] = '\0';
    return slot.medium;
}

// A word of the command line as a shell reads it back: quoted when it
// holds anything but the bytes that a shell takes as they are.
void AppendWord(std::string* out, const char* word)
{
    if (!out->empty()) *out += ' ';
    bool plain = *word != '\0';
    for (const char* p = word; *p && plain; p++)
        plain = strchr("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./:=@%+,-", *p) ||
                static_cast<unsigned char>(*p) >= 0x80;
    if (plain) {
        *out += word;
        return;
    }
    *out += '\'';
    for (const char* p = word; *p; p++) {
        if (*p == '\'')
            *out += "'\\''";
        else
            *out += *p;
    }
    *out += '\'';
}

// The records that open a journal: the header, the working directory, the
// command line and, for an undo, the journal it reverts.
std::string OpeningRecords()
{
    char now[64] = "";
    if (JournalNow(now, sizeof now) != 0) snprintf(now, sizeof now, "-");
    journal.timeNs = TimeNs(now);
    char cwd[PATH_BUF];
    if (QueryCurrentDir(0, cwd, sizeof cwd) != 0) cwd[0] = '\0';
    std::string command;
    for (int i = 0; i < journal.run.argc; i++) AppendWord(&command, journal.run.argv[i]);
    const char* release = journal.run.release;
    std::vector<JournalLine> lines = {
        {JOURNAL_HEADER, static_cast<uint64_t>(JournalRunId()), false, 0, 2, {now, release},
         {strlen(now), strlen(release)}},
        {JOURNAL_CMD, 0, false, 0, 1, {command.c_str()}, {command.size()}},
    };
    if (cwd[0] == '/') lines.insert(lines.begin() + 1, {JOURNAL_CWD, 0, false, 0, 1, {cwd}, {strlen(cwd)}});
    if (journal.run.undoOf)
        lines.push_back({JOURNAL_UNDO, 0, false, 0, 1, {journal.run.undoOf}, {strlen(journal.run.undoOf)}});
    std::string text;
    for (const JournalLine& line : lines) {
        size_t at = text.size();
        text.resize(at + EncodedSize(line));
        text.resize(at + EncodeJournalLine(line, text.data() + at));
    }
    return text;
}

// Makes the journal file: the number after the highest one in the folder.
int Open()
{
    char dir[PATH_BUF];
    int result = JournalDir(dir, sizeof dir, true);
    if (result < 0) {
        Warn(dir[0] ? dir : "neither XDG_STATE_HOME nor HOME is set", result);
        return result;
    }
    // Without the list, the new journal's number is not known.
    std::vector<std::string> names;
    result = ListJournals(dir, &names);
    if (result < 0) {
        Warn(dir, result);
        return result;
    }
    unsigned long long next = names.empty() ? 1 : strtoull(names.back().c_str(), nullptr, 10) + 1;
    for (int attempt = 0;; attempt++, next++) {
        if (snprintf(journal.path, sizeof journal.path, "%s%010llu.journal", dir, next) >= PATH_BUF)
            result = PERR_NAME_TOO_LONG;
        else
            result = JournalFileCreate(journal.path, &journal.handle);
        if (result != PERR_EXISTS || attempt == 100) break;
    }
    if (result == 0) {
        std::string opening = OpeningRecords();
        result = JournalFileAppend(journal.handle, opening.data(), opening.size());
        if (result != 0) {
            JournalFileClose(journal.handle);
            JournalFileRemove(journal.path);
        }
    }
    if (result < 0) {
        journal.handle = -1;
        Warn(journal.path, result);
        return result;
    }
    HookExit();
    Prune(dir);
    return 0;
}

// Whether steps are recorded; opens the journal at the first.  Called with
// journalLock held.
bool Active()
{
    if (!journal.wanted || journal.broken) return false;
    return journal.handle >= 0 || Open() == 0;
}

// Adds the directory line when the directory is another than the last
// one's.  Returns the step's number, 0 when there is no journal.  Called
// with journalLock held.
uint64_t BeginIntent(const char* dir, size_t dirLength)
{
    if (!Active()) return 0;
    if (journal.used > MARKS_FLUSH) Flush();
    if (journal.dirLength != dirLength || memcmp(journal.dir, dir, dirLength) != 0) {
        memcpy(journal.dir, dir, dirLength);
        journal.dirLength = dirLength;
        const char* medium = DirMedium(dir, dirLength);
        Put({JOURNAL_DIR, 0, false, 0, 2, {dir, medium}, {dirLength, strlen(medium)}});
    }
    return ++journal.seq;
}

// Writes the step's record with the marks before it.  Returns the step's
// number, 0 when the write failed (the step is made all the same).  Called
// with journalLock held.
uint64_t EndIntent(const JournalLine& line)
{
    Put(line);
    return Flush() == 0 ? line.seq : 0;
}

}  // namespace

void JournalStart(const JournalRun& run)
{
    journal.wanted = true;
    journal.version = JOURNAL_VERSION;
    journal.broken = false;
    journal.resumed = false;
    journal.run = run;
    journal.seq = 0;
    journal.stranded = 0;
    journal.done = 0;
    journal.used = 0;
    journal.dirLength = 0;
    journal.pruneWarned = false;
    for (auto& known : journal.media) known.dir.clear();
}

int JournalResume(const JournalRun& run, const char* path, uint64_t lastSeq, int version)
{
    JournalStart(run);
    if (version < 2 || version > JOURNAL_VERSION) return PERR_INVALID;
    journal.version = version;
    if (snprintf(journal.path, sizeof journal.path, "%s", path) >= PATH_BUF) return PERR_NAME_TOO_LONG;
    int result = JournalFileOpenAppend(journal.path, &journal.handle);
    if (result != 0) {
        journal.handle = -1;
        journal.wanted = false;
        return result;
    }
    journal.resumed = true;
    journal.seq = lastSeq;
    HookExit();
    return 0;
}

void JournalEnd()
{
    if (journal.handle >= 0) {
        // Undo takes an entry stamped after the run's time for one made
        // since; a file system may stamp with a clock that has not yet
        // passed that time, so the run ends only once it has.
        if (journal.done > 0 && journal.timeNs > 0) JournalWaitPast(journal.timeNs);
        if (journal.stranded == 0) Put({JOURNAL_END, 0, false, 0, 0, {}, {}});
        // A failed write removes the journal itself (Flush).
        if (Flush() == 0) {
            JournalFileClose(journal.handle);
            // A journal exists only for a run that changed something, so
            // that undo finds that run.
            char dir[PATH_BUF];
            if (!journal.resumed && journal.stranded == 0 && journal.done == 0)
                JournalFileRemove(journal.path);
            else if (JournalDir(dir, sizeof dir) == 0)
                Prune(dir);   // the bound holds with this journal at its full size
        }
    }
    journal.handle = -1;
    journal.used = 0;
    journal.wanted = false;
}

bool JournalActive()
{
    std::lock_guard<RecordLock> hold(journalLock);
    return Active();
}

uint64_t JournalRecordStep(const char* path, size_t dirLength, JournalLine step)
{
    std::lock_guard<RecordLock> hold(journalLock);
    step.seq = BeginIntent(path, dirLength);
    return step.seq ? EndIntent(step) : 0;
}

void JournalMarkStep(uint64_t seq, bool done)
{
    // A step not recorded has nothing to mark.
    if (seq == 0) return;
    std::lock_guard<RecordLock> hold(journalLock);
    if (journal.handle < 0) return;
    if (done) journal.done++;
    Put({done ? JOURNAL_OK : JOURNAL_FAIL, seq, false, 0, 0, {}, {}});
}

void JournalCountStranded()
{
    std::lock_guard<RecordLock> hold(journalLock);
    journal.stranded++;
}
