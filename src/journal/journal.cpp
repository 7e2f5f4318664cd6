// The journal writer, which the rename room (src/rename) calls to record
// each step it makes, and the process's one writer that the functions of
// journal.h reach.  Every record is written by EncodeJournalLine, the one
// writer of the format.
#include "journal/journal_writer.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "run/output.h"
#include "run/stop.h"

void RecordLock::lock()
{
    for (int i = 0; i < SPINS; i++) {
        if (held.try_lock()) return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    held.lock();
}

void RecordLock::unlock() { held.unlock(); }

bool RecordLock::try_lock() { return held.try_lock(); }

namespace {

// The writer that the end of the process ends (atexit passes no argument):
// the last one to open a journal, until it is destroyed.  Set by the
// worker that opens the journal and read by the thread that ends the
// process, hence atomic.
std::atomic<JournalWriter*> exitWriter{nullptr};
std::atomic<bool> exitHooked{false};

void EndAtExit()
{
    if (JournalWriter* writer = exitWriter.load()) writer->EndIfFree();
}

// What a recording thread makes of its steps before it takes the lock: the
// record without its number, and the directory line of its latest
// directory; and the media of the directories it recorded in last, so that
// a directory's medium is asked for once, not at every step.  The line and
// the media hold for the start of the writer (stamp) they were made for.
constexpr int MEDIUM_BUF = 100;
constexpr unsigned MEDIA_KEPT = 8;
struct StepScratch {
    static constexpr size_t RECORD_MAX = 128 + 3 * (1 + EscapedSize(NAME_BUF));
    static constexpr size_t DIR_LINE_MAX = 128 + EscapedSize(PATH_BUF) + EscapedSize(MEDIUM_BUF);
    char record[RECORD_MAX];
    uint64_t lineStamp = 0;
    int lineVersion = 0;
    std::string lineDir;
    size_t lineLength = 0;
    char line[DIR_LINE_MAX];
    struct Known {
        uint64_t stamp = 0;
        std::string dir;
        char medium[MEDIUM_BUF] = {};
    };
    Known media[MEDIA_KEPT];
    unsigned mediaNext = 0;
};
thread_local StepScratch scratch;

// The medium of the directory, the first dirLength bytes of dir, as a
// "dir" line gives it ("" when it cannot be told), for the writer's start
// stamp.
const char* MediumOf(uint64_t stamp, const char* dir, size_t dirLength)
{
    for (const auto& known : scratch.media)
        if (known.stamp == stamp && known.dir.size() == dirLength && memcmp(known.dir.data(), dir, dirLength) == 0)
            return known.medium;
    auto& slot = scratch.media[scratch.mediaNext++ % MEDIA_KEPT];
    slot.stamp = stamp;
    slot.dir.assign(dir, dirLength);
    if (QueryMedium(slot.dir.c_str(), slot.medium, sizeof slot.medium) != 0) slot.medium[0] = '\0';
    return slot.medium;
}

// Whether step's record is made before the lock is taken: a rename's,
// whose names fit the scratch; an attribute's values and a link's targets
// may be far longer, and go through the writer's buffer under the lock.
bool MadeBeforeLock(const JournalLine& step)
{
    if (step.kind != JOURNAL_MOVE && step.kind != JOURNAL_MOVE2) return false;
    for (int i = 0; i < step.fieldCount; i++)
        if (step.length[i] >= static_cast<size_t>(NAME_BUF)) return false;
    return step.fieldCount <= 3;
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

}  // namespace

JournalWriter::~JournalWriter()
{
    JournalWriter* self = this;
    exitWriter.compare_exchange_strong(self, nullptr);
}

void JournalWriter::Warn(const char* what, int err)
{
    if (broken_) return;
    broken_ = true;
    ReportNames({"no journal is written (", what, ": ", PlatformErrorText(err),
                 "); the run goes on without one"});
}

void JournalWriter::Put(const JournalLine& line)
{
    used_ += EncodeJournalLine(line, buffer_ + used_, version_);
}

// Whether the journal file is removed when it cannot be kept whole: a
// journal missing some of its run's steps would be undone as if it were
// the whole run.  An earlier run's journal, written on, and one holding a
// step still under a temporary name stay, for recovery.
bool JournalWriter::RemovedWhenBroken() { return !resumed_ && stranded_ == 0; }

// Sends the buffer in one append.  Returns 0 or a negative error kind.  A
// journal that cannot be written is removed (see RemovedWhenBroken) and
// the run goes on without one.
int JournalWriter::Flush()
{
    if (used_ == 0 || handle_ < 0) return 0;
    int result = JournalFileAppend(handle_, buffer_, used_);
    used_ = 0;
    if (result < 0) {
        Warn(path_, result);
        JournalFileClose(handle_);
        handle_ = -1;
        if (RemovedWhenBroken()) {
            JournalFileRemove(path_);
            kept_ = false;
        }
    }
    return result;
}

// Lets the end of the process end this writer's journal, once it exists.
void JournalWriter::HookExit()
{
    exitWriter = this;
    if (!exitHooked.exchange(true)) atexit(EndAtExit);
}

// Drops the oldest settled journals beyond the number and the bytes kept.
// Only settled journals count: the others stay whatever the bounds (one a
// running process writes, one with steps still under a temporary name, a
// file that is no journal of ours), so they cannot push the settled ones
// out.  The newest journal stays.  Those that cannot be removed are said
// once a run.
void JournalWriter::Prune(const char* dir)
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
        if (count <= static_cast<size_t>(run_.keep) && total <= run_.keepBytes) break;
        if (!settled[i]) continue;
        snprintf(path, sizeof path, "%s%s", dir, names[i].c_str());
        if (JournalFileRemove(path) != 0) stuck++;
        count--;
        total -= sizes[i];
    }
    if (stuck > 0 && !pruneWarned_) {
        pruneWarned_ = true;
        char number[24];
        snprintf(number, sizeof number, "%d", stuck);
        ReportNames({"", dir, ": ", number,
                     stuck == 1 ? " old journal cannot be removed" : " old journals cannot be removed"});
    }
}

// The records that open a journal: the header, the working directory, the
// command line and, for an undo or a redo, the journal it reverts.
std::string JournalWriter::OpeningRecords()
{
    char now[64] = "";
    if (JournalNow(now, sizeof now) != 0) snprintf(now, sizeof now, "-");
    timeNs_ = TimeNs(now);
    char cwd[PATH_BUF];
    if (QueryCurrentDir(cwd, sizeof cwd) != 0) cwd[0] = '\0';
    std::string command;
    for (int i = 0; i < run_.argc; i++) AppendWord(&command, run_.argv[i]);
    const char* release = run_.release;
    std::vector<JournalLine> lines = {
        {JOURNAL_HEADER, static_cast<uint64_t>(JournalRunId()), false, 0, 2, {now, release},
         {strlen(now), strlen(release)}},
        {JOURNAL_CMD, 0, false, 0, 1, {command.c_str()}, {command.size()}},
    };
    if (cwd[0] == '/') lines.insert(lines.begin() + 1, {JOURNAL_CWD, 0, false, 0, 1, {cwd}, {strlen(cwd)}});
    if (run_.undoOf)
        lines.push_back({run_.redo ? JOURNAL_REDO : JOURNAL_UNDO, 0, false, 0, 1, {run_.undoOf}, {strlen(run_.undoOf)}});
    std::string text;
    for (const JournalLine& line : lines) {
        size_t at = text.size();
        text.resize(at + EncodedSize(line));
        text.resize(at + EncodeJournalLine(line, text.data() + at));
    }
    return text;
}

// Makes the journal file: the number after the highest one in the folder.
int JournalWriter::Open()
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
        if (snprintf(path_, sizeof path_, "%s%010llu.journal", dir, next) >= PATH_BUF)
            result = PERR_NAME_TOO_LONG;
        else
            result = JournalFileCreate(path_, &handle_);
        if (result != PERR_EXISTS || attempt == 100) break;
    }
    if (result == 0) {
        std::string opening = OpeningRecords();
        result = JournalFileAppend(handle_, opening.data(), opening.size());
        if (result != 0) {
            JournalFileClose(handle_);
            JournalFileRemove(path_);
        }
    }
    if (result < 0) {
        handle_ = -1;
        Warn(path_, result);
        return result;
    }
    kept_ = true;
    HookExit();
    Prune(dir);
    return 0;
}

// Whether steps are recorded; opens the journal at the first.
bool JournalWriter::IsActive()
{
    if (!wanted_ || broken_) return false;
    return handle_ >= 0 || Open() == 0;
}

// Adds the directory line when the directory is another than the last
// one's: dirLine when the caller made it already, else made here.  Returns
// the step's number, 0 when there is no journal.
uint64_t JournalWriter::BeginIntent(const char* dir, size_t dirLength, const char* dirLine, size_t dirLineLength)
{
    if (!IsActive()) return 0;
    if (used_ > MARKS_FLUSH) Flush();
    if (dirLength_ != dirLength || memcmp(dir_, dir, dirLength) != 0) {
        memcpy(dir_, dir, dirLength);
        dirLength_ = dirLength;
        if (dirLine) {
            memcpy(buffer_ + used_, dirLine, dirLineLength);
            used_ += dirLineLength;
        } else {
            const char* medium = MediumOf(stamp_.load(std::memory_order_relaxed), dir, dirLength);
            Put({JOURNAL_DIR, 0, false, 0, 2, {dir, medium}, {dirLength, strlen(medium)}});
        }
    }
    return ++seq_;
}

// Writes the step's record with the marks before it.  Returns the step's
// number, 0 when the write failed (the step is made all the same).
uint64_t JournalWriter::EndIntent(const JournalLine& line)
{
    Put(line);
    return Flush() == 0 ? line.seq : 0;
}

void JournalWriter::StartLocked(const JournalRun& run)
{
    wanted_ = true;
    version_ = JOURNAL_VERSION;
    broken_ = false;
    resumed_ = false;
    kept_ = false;
    run_ = run;
    seq_ = 0;
    stranded_ = 0;
    done_ = 0;
    used_ = 0;
    dirLength_ = 0;
    pruneWarned_ = false;
    for (auto& slot : pendingMarks_) slot.mark.store(0, std::memory_order_relaxed);
    static std::atomic<uint64_t> starts{0};
    stamp_.store(++starts, std::memory_order_release);
    recordVersion_.store(version_, std::memory_order_release);
}

void JournalWriter::Start(const JournalRun& run)
{
    RecordHold hold(lock_);
    StartLocked(run);
}

int JournalWriter::Resume(const JournalRun& run, const char* path, uint64_t lastSeq, int version)
{
    RecordHold hold(lock_);
    StartLocked(run);
    if (version < 2 || version > JOURNAL_VERSION) return PERR_INVALID;
    version_ = version;
    recordVersion_.store(version, std::memory_order_release);
    if (snprintf(path_, sizeof path_, "%s", path) >= PATH_BUF) return PERR_NAME_TOO_LONG;
    int result = JournalFileOpenAppend(path_, &handle_);
    if (result != 0) {
        handle_ = -1;
        wanted_ = false;
        return result;
    }
    resumed_ = true;
    kept_ = true;
    seq_ = lastSeq;
    HookExit();
    return 0;
}

void JournalWriter::EndLocked(int stopSignal)
{
    PutPendingMarks();
    if (handle_ >= 0) {
        // Undo takes an entry stamped after the run's time for one made
        // since; a file system may stamp with a clock that has not yet
        // passed that time, so the run ends only once it has.
        if (done_ > 0 && timeNs_ > 0) JournalWaitPast(timeNs_);
        // The history tells a run that a signal stopped from one that ran
        // through; a journal of an earlier form is written on without it.
        const char* signal = StopSignalName(stopSignal);
        if (stranded_ == 0 && stopSignal != 0 && version_ >= 4 && strncmp(signal, "SIG", 3) == 0)
            Put({JOURNAL_STOP, 0, false, 0, 1, {signal}, {strlen(signal)}});
        if (stranded_ == 0) Put({JOURNAL_END, 0, false, 0, 0, {}, {}});
        // A failed write removes the journal itself (Flush).
        if (Flush() == 0) {
            JournalFileClose(handle_);
            // A journal exists only for a run that changed something, so
            // that undo finds that run.
            char dir[PATH_BUF];
            if (!resumed_ && stranded_ == 0 && done_ == 0) {
                JournalFileRemove(path_);
                kept_ = false;
            } else if (JournalDir(dir, sizeof dir) == 0)
                Prune(dir);   // the bound holds with this journal at its full size
        }
    }
    handle_ = -1;
    used_ = 0;
    wanted_ = false;
}

void JournalWriter::End(int stopSignal)
{
    RecordHold hold(lock_);
    EndLocked(stopSignal);
}

bool JournalWriter::EndIfFree()
{
    if (!lock_.try_lock()) return false;
    EndLocked(StopSignal());
    lock_.unlock();
    return true;
}

bool JournalWriter::KeptPath(char* out, size_t size)
{
    RecordHold hold(lock_);
    bool kept = kept_ && snprintf(out, size, "%s", path_) < static_cast<int>(size);
    if (!kept && size > 0) out[0] = '\0';
    return kept;
}

bool JournalWriter::Active()
{
    RecordHold hold(lock_);
    return IsActive();
}

namespace {

// This thread's slot among a writer's pending marks.
unsigned ThreadMarkSlot(unsigned slots)
{
    static std::atomic<unsigned> threads{0};
    thread_local unsigned slot = threads.fetch_add(1, std::memory_order_relaxed);
    return slot % slots;
}

}  // namespace

void JournalWriter::PutMark(uint64_t mark)
{
    if (mark == 0 || handle_ < 0) return;
    bool done = (mark & 1) != 0;
    if (done) done_++;
    Put({done ? JOURNAL_OK : JOURNAL_FAIL, mark / 2, false, 0, 0, {}, {}});
}

// This thread's mark, before its next record.
void JournalWriter::PutOwnMark()
{
    PutMark(pendingMarks_[ThreadMarkSlot(MARK_SLOTS)].mark.exchange(0, std::memory_order_acq_rel));
}

// A step's record made whole under the lock, in the writer's buffer.
uint64_t JournalWriter::RecordLocked(const char* path, size_t dirLength, JournalLine step)
{
    step.seq = BeginIntent(path, dirLength);
    return step.seq ? EndIntent(step) : 0;
}

void JournalWriter::PutPendingMarks()
{
    for (auto& slot : pendingMarks_) PutMark(slot.mark.exchange(0, std::memory_order_acq_rel));
}

uint64_t JournalWriter::RecordStep(const char* path, size_t dirLength, JournalLine step)
{
    if (!MadeBeforeLock(step)) {
        RecordHold hold(lock_);
        PutOwnMark();
        return RecordLocked(path, dirLength, step);
    }
    // Two workers record a step each every few microseconds: what can be
    // made without the lock is made first, so that it is held for copies.
    StepScratch& s = scratch;
    uint64_t stamp = stamp_.load(std::memory_order_acquire);
    int version = recordVersion_.load(std::memory_order_acquire);
    size_t seqAt = 0;
    size_t length = EncodeStepWithoutNumber(step, s.record, version, &seqAt);
    if (s.lineStamp != stamp || s.lineVersion != version || s.lineDir.size() != dirLength ||
        memcmp(s.lineDir.data(), path, dirLength) != 0) {
        const char* medium = MediumOf(stamp, path, dirLength);
        s.lineLength = EncodeJournalLine({JOURNAL_DIR, 0, false, 0, 2, {path, medium}, {dirLength, strlen(medium)}},
                                         s.line, version);
        s.lineDir.assign(path, dirLength);
        s.lineStamp = stamp;
        s.lineVersion = version;
    }

    RecordHold hold(lock_);
    PutOwnMark();
    // The writer started again since: made anew, under the lock.
    if (stamp != stamp_.load(std::memory_order_relaxed) || version != version_)
        return RecordLocked(path, dirLength, step);
    uint64_t seq = BeginIntent(path, dirLength, s.line, s.lineLength);
    if (seq == 0) return 0;
    char* o = buffer_ + used_;
    memcpy(o, s.record, seqAt);
    o = PutJournalNumber(o + seqAt, seq);
    memcpy(o, s.record + seqAt, length - seqAt);
    used_ = static_cast<size_t>(o - buffer_) + length - seqAt;
    return Flush() == 0 ? seq : 0;
}

void JournalWriter::MarkStep(uint64_t seq, bool done)
{
    // A step not recorded has nothing to mark.
    if (seq == 0) return;
    uint64_t earlier =
        pendingMarks_[ThreadMarkSlot(MARK_SLOTS)].mark.exchange(seq * 2 + (done ? 1 : 0), std::memory_order_acq_rel);
    if (earlier == 0) return;
    RecordHold hold(lock_);
    PutMark(earlier);
}

void JournalWriter::CountStranded()
{
    RecordHold hold(lock_);
    stranded_++;
}
