// The journal writer and the renames and attribute writes that go through
// it.  One buffer collects the outcome marks of the steps made so far; the
// next intent is added behind them and the whole goes out in one append,
// so a step costs one append however many marks are pending.
#include "journal/journal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "match/match.h"
#include "run/output.h"
#include "run/settings.h"

namespace {

// Marks alone are flushed once this much has gathered.
constexpr size_t MARKS_FLUSH = 64 * 1024;
// The largest attribute value journaled (Linux keeps at most 64 KiB).
constexpr int32_t VALUE_MAX = 65536;
// Pending marks, then a directory line of the longest path and the largest
// intent: an attribute write with both values.
constexpr size_t BUFFER_SIZE = MARKS_FLUSH + 1024 + EscapedSize(PATH_BUF) +
                               2 * EscapedSize(NAME_BUF) + 2 * EscapedSize(VALUE_MAX);

struct Journal {
    bool wanted;
    bool broken;          // could not be written: warned once, no more tries
    bool exitHooked;
    int handle = -1;
    uint64_t seq;
    // The step number's text, kept beside it: every rename writes it twice
    // (its intent and its mark), and it only ever goes up by one.
    uint64_t seqShown;
    char seqText[24];     // a space, then the digits, right-aligned
    size_t seqStart;      // where the text begins in seqText
    int stranded;         // steps left under a temporary name
    size_t used;          // bytes waiting in buffer
    char path[PATH_BUF];
    char dir[PATH_BUF];   // the directory of the last "dir" line written
    size_t dirLength;
    char buffer[BUFFER_SIZE];
};
Journal journal;
unsigned tempCounter;

void Warn(const char* what, int err)
{
    if (journal.broken) return;
    journal.broken = true;
    ReportNames({"no journal is written (", what, ": ", PlatformErrorText(err),
                 "); the run goes on without one"});
}

void Put(const char* text, size_t length)
{
    memcpy(journal.buffer + journal.used, text, length);
    journal.used += length;
}
void Put(const char* text) { Put(text, strlen(text)); }
void PutField(const char* text, size_t length)
{
    Put(" ", 1);
    journal.used += EscapeField(reinterpret_cast<const unsigned char*>(text), length,
                                journal.buffer + journal.used);
}
void PutField(const char* text) { PutField(text, strlen(text)); }
// A space and the number.  Two go out with every rename: by hand, as
// printf's formatting cost as much as the rest of the record.
void PutNumber(uint64_t n)
{
    char digits[24];
    char* p = digits + sizeof digits;
    do {
        *--p = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n);
    *--p = ' ';
    Put(p, static_cast<size_t>(digits + sizeof digits - p));
}

// A space and the step number seq: the kept text, brought up to date by
// counting on in its digits, which is what nearly every step needs.
void PutSeq(uint64_t seq)
{
    constexpr size_t end = sizeof journal.seqText;
    if (seq != journal.seqShown) {
        char* last = journal.seqText + end - 1;
        char* p = last;
        if (seq == journal.seqShown + 1 && journal.seqShown != 0) {
            while (*p == '9') *p-- = '0';
            if (*p == ' ') {
                *p = '1';
                journal.seqText[--journal.seqStart] = ' ';
            } else {
                ++*p;
            }
        } else {
            uint64_t n = seq;
            do {
                *p-- = static_cast<char>('0' + n % 10);
                n /= 10;
            } while (n);
            *p = ' ';
            journal.seqStart = static_cast<size_t>(p - journal.seqText);
        }
        journal.seqShown = seq;
    }
    Put(journal.seqText + journal.seqStart, end - journal.seqStart);
}

// Sends the buffer in one append.  Returns 0 or a negative error kind.
int Flush()
{
    if (journal.used == 0 || journal.handle < 0) return 0;
    int result = JournalFileAppend(journal.handle, journal.buffer, journal.used);
    journal.used = 0;
    if (result < 0) {
        Warn(journal.path, result);
        JournalFileClose(journal.handle);
        journal.handle = -1;
    }
    return result;
}

void AtExit() { JournalEnd(); }

// Drops the oldest finished journals beyond the number kept.  A journal
// with steps still under a temporary name, or one a running process holds,
// stays: the next run's recovery needs it.
void Prune(const char* dir)
{
    std::vector<std::string> names = ListJournals(dir);
    size_t excess = names.size() > JOURNAL_KEEP ? names.size() - JOURNAL_KEEP : 0;
    char path[PATH_BUF];
    for (size_t i = 0; i < names.size() && excess > 0; i++) {
        if (snprintf(path, sizeof path, "%s%s", dir, names[i].c_str()) >= PATH_BUF) continue;
        int handle;
        if (JournalFileOpen(path, &handle) != 0) continue;
        bool finished = JournalEnded(handle);
        JournalFileClose(handle);
        if (finished && JournalFileRemove(path) == 0) excess--;
    }
}

// Makes the journal file: the number after the highest one in the folder.
int Open()
{
    char dir[PATH_BUF];
    int result = JournalDir(dir, sizeof dir);
    if (result < 0) {
        Warn(result == PERR_NOT_FOUND ? "neither XDG_STATE_HOME nor HOME is set" : "state directory",
             result);
        return result;
    }
    std::vector<std::string> names = ListJournals(dir);
    unsigned long long next = names.empty() ? 1 : strtoull(names.back().c_str(), nullptr, 10) + 1;
    for (int attempt = 0;; attempt++, next++) {
        if (snprintf(journal.path, sizeof journal.path, "%s%010llu.journal", dir, next) >= PATH_BUF)
            result = PERR_NAME_TOO_LONG;
        else
            result = JournalFileCreate(journal.path, &journal.handle);
        if (result != PERR_EXISTS || attempt == 100) break;
    }
    if (result < 0) {
        journal.handle = -1;
        Warn(journal.path, result);
        return result;
    }
    if (!journal.exitHooked) atexit(AtExit);
    journal.exitHooked = true;
    Put("zarn-journal 1 pid");
    PutNumber(static_cast<uint64_t>(JournalRunId()));
    Put("\n");
    Prune(dir);
    return 0;
}

bool Active()
{
    if (!journal.wanted || journal.broken) return false;
    return journal.handle >= 0 || Open() == 0;
}

// Starts the record of a step: the directory line when the directory is
// another than the last one's, then the record's name, number and kind.
// Returns the step's number, 0 when there is no journal.
uint64_t BeginIntent(const char* name, const char* dir, size_t dirLength, bool isDirectory)
{
    if (!Active()) return 0;
    if (journal.used > MARKS_FLUSH) Flush();
    if (journal.dirLength != dirLength || memcmp(journal.dir, dir, dirLength) != 0) {
        memcpy(journal.dir, dir, dirLength);
        journal.dirLength = dirLength;
        Put("dir");
        PutField(dir, dirLength);
        Put("\n");
    }
    Put(name);
    PutSeq(++journal.seq);
    Put(isDirectory ? " d" : " f");
    return journal.seq;
}

// Ends the record and writes it with the marks before it.  Returns the
// step's number, 0 when the write failed (the step is made all the same).
uint64_t EndIntent(uint64_t seq)
{
    Put("\n");
    return Flush() == 0 ? seq : 0;
}

void Mark(uint64_t seq, bool done)
{
    if (seq == 0 || journal.handle < 0) return;
    Put(done ? "ok" : "fail");
    PutSeq(seq);
    Put("\n");
}

size_t DirLength(const char* path)
{
    const char* slash = strrchr(path, '/');
    return slash ? static_cast<size_t>(slash - path) + 1 : 0;
}

// The two steps of a case-only change through a temporary name.
int MoveThroughTemp(const char* from, const char* to, size_t dirLength, bool isDirectory)
{
    char temp[PATH_BUF];
    uint64_t seq = 0;
    int result = PERR_EXISTS;
    for (int attempt = 0; attempt < 100 && result == PERR_EXISTS; attempt++) {
        int n = snprintf(temp, sizeof temp, "%.*s%s%ld-%u", static_cast<int>(dirLength), from,
                         JOURNAL_TEMP_PREFIX, JournalRunId(), ++tempCounter);
        if (n < 0 || n >= PATH_BUF) return PERR_NAME_TOO_LONG;
        seq = BeginIntent("mv2", from, dirLength, isDirectory);
        if (seq) {
            PutField(from + dirLength);
            PutField(temp + dirLength);
            PutField(to + dirLength);
            seq = EndIntent(seq);
        }
        result = MovePath(from, temp);
        if (result != 0) Mark(seq, false);
    }
    if (result != 0) return result;
    result = MovePath(temp, to);
    if (result == 0) {
        Mark(seq, true);
        return 0;
    }
    if (MovePath(temp, from) == 0) {
        Mark(seq, false);
        return result;
    }
    // Neither step back nor forth: say where the entry is, and keep the
    // step open in the journal for the next run.
    journal.stranded++;
    ReportNames({"", from, " is now ", temp, " (", PlatformErrorText(result), ")",
                 seq ? "; the next run puts it back" : ""});
    return result;
}

}  // namespace

bool EqualIgnoringCase(const char* a, const char* b)
{
    // A case change keeps every character's length, so the names are
    // walked side by side.
    if (strlen(a) != strlen(b)) return false;
    while (*a) {
        int len = CharLen(a);
        if (CharLen(b) != len || !SameCharIgnoringCase(a, b, len)) return false;
        a += len;
        b += len;
    }
    return true;
}

void JournalStart()
{
    journal.wanted = true;
    journal.broken = false;
    journal.seq = 0;
    journal.seqShown = 0;
    journal.stranded = 0;
    journal.used = 0;
    journal.dirLength = 0;
}

void JournalEnd()
{
    if (journal.handle >= 0) {
        if (journal.stranded == 0) Put("end\n");
        Flush();
        if (journal.handle >= 0) JournalFileClose(journal.handle);
    }
    journal.handle = -1;
    journal.used = 0;
    journal.wanted = false;
}

int JournalMove(const char* from, const char* to, bool isDirectory)
{
    // A move onto itself changes nothing and needs no record.
    if (strcmp(from, to) == 0) return MovePath(from, to);
    size_t dirLength = DirLength(from);
    uint64_t seq = BeginIntent("mv", from, dirLength, isDirectory);
    if (seq) {
        PutField(from + dirLength);
        PutField(to + dirLength);
        seq = EndIntent(seq);
    }
    int result = MovePath(from, to);
    Mark(seq, result == 0);
    // The new name taken: by the entry itself only when the change is one of
    // letter case and the file system says the two names may be one entry.
    if (result == PERR_EXISTS && DirLength(to) == dirLength &&
        EqualIgnoringCase(from + dirLength, to + dirLength) && MoveAlias(from, to) == 1)
        result = MoveThroughTemp(from, to, dirLength, isDirectory);
    return result;
}

int JournalWriteEa(const EaRecord* record, const unsigned char* oldValue, int32_t oldSize,
                   const char* path, const char* name, bool isDirectory)
{
    size_t dirLength = DirLength(path);
    // Values beyond what any system stores are written unrecorded.
    bool fits = oldSize >= 0 && oldSize <= VALUE_MAX && record->size >= 0 &&
                record->size <= VALUE_MAX && strlen(name) < NAME_BUF;
    uint64_t seq = fits ? BeginIntent("ea", path, dirLength, isDirectory) : 0;
    if (seq) {
        PutField(path + dirLength);
        PutField(name);
        PutField(reinterpret_cast<const char*>(oldValue), static_cast<size_t>(oldSize));
        PutField(reinterpret_cast<const char*>(record->value), static_cast<size_t>(record->size));
        seq = EndIntent(seq);
    }
    int result = WriteEa(record, path, name);
    Mark(seq, result == 0);
    return result;
}
