// Renaming an entry in place and writing its long-name attribute, each
// step recorded in the journal first.
//
// The platform's move never replaces another entry (see
// platform/move_linux.cpp), so a new name that is taken fails the rename.
// On a file system that ignores case, the new name of a case-only change
// is taken by the entry itself: that rename goes through a temporary name
// instead, ".zarn-RUN-N-NAME", in two steps that one mv2 record describes
// before the first is made.  An entry left under the temporary name by a
// run killed between the steps is put back by the next run, from the
// journal (RecoverJournals) or from the name itself (RecoverTempName).
#include "rename/rename.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "journal/journal.h"
#include "match/match.h"
#include "run/output.h"

namespace {

std::atomic<unsigned> tempCounter{0};

size_t DirLength(const char* path)
{
    const char* slash = strrchr(path, '/');
    return slash ? static_cast<size_t>(slash - path) + 1 : 0;
}

// The temporary name of a case-only change: ".zarn-RUN-N-" and the new
// name, so that an entry left under it can be put back by any later run
// that meets it (RecoverTempName), journal or none; where that is longer
// than a name may be, ".zarn-RUN-N", which only the journal can explain.
// Returns 0 (the first form), 1 (the second), or PERR_NAME_TOO_LONG.
int TempName(char* temp, const char* from, size_t dirLength, const char* toName, bool journaled)
{
    unsigned n = ++tempCounter;
    int length = snprintf(temp, PATH_BUF, "%.*s%s%ld-%u-%s", static_cast<int>(dirLength), from,
                          JOURNAL_TEMP_PREFIX, JournalRunId(), n, toName);
    if (length > 0 && length < PATH_BUF && strlen(temp + dirLength) <= static_cast<size_t>(NAME_MAX_LEN))
        return 0;
    if (!journaled) return PERR_NAME_TOO_LONG;
    length = snprintf(temp, PATH_BUF, "%.*s%s%ld-%u", static_cast<int>(dirLength), from,
                      JOURNAL_TEMP_PREFIX, JournalRunId(), n);
    return length > 0 && length < PATH_BUF ? 1 : PERR_NAME_TOO_LONG;
}

// The two steps of a case-only change through a temporary name.
int MoveThroughTemp(JournalWriter& journal, const char* from, const char* to, size_t dirLength, bool isDirectory, uint64_t inode)
{
    char temp[PATH_BUF];
    uint64_t seq = 0;
    int result = PERR_EXISTS;
    for (int attempt = 0; attempt < 100 && result == PERR_EXISTS; attempt++) {
        int form = TempName(temp, from, dirLength, to + dirLength, journal.Active());
        if (form < 0) return form;
        const char* names[3] = {from + dirLength, temp + dirLength, to + dirLength};
        seq = journal.RecordStep(from, dirLength,
                                {JOURNAL_MOVE2, 0, isDirectory, inode, 3, {names[0], names[1], names[2]},
                                 {strlen(names[0]), strlen(names[1]), strlen(names[2])}});
        // A temporary name without the new name in it is one that only the
        // journal explains: without a record, no entry may go under it.
        if (seq == 0 && form == 1) return PERR_NAME_TOO_LONG;
        result = MovePath(from, temp);
        if (result != 0) journal.MarkStep(seq, false);
    }
    if (result != 0) return result;
    result = MovePath(temp, to);
    if (result == 0) {
        journal.MarkStep(seq, true);
        return 0;
    }
    if (MovePath(temp, from) == 0) {
        journal.MarkStep(seq, false);
        return result;
    }
    // Neither step back nor forth: say where the entry is, and keep the
    // step open in the journal for the next run.
    journal.CountStranded();
    ReportNames({"", from, " is now ", temp, " (", PlatformErrorText(result), ")",
                 seq ? "; the next run puts it back" : "; the next run over its folder puts it back"});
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

int RenameEntry(JournalWriter& journal, const char* from, const char* to, bool isDirectory, uint64_t inode)
{
    // A move onto itself changes nothing and needs no record.
    if (strcmp(from, to) == 0) return MovePath(from, to);
    size_t dirLength = DirLength(from);
    const char* a = from + dirLength;
    const char* b = to + dirLength;
    uint64_t seq = journal.RecordStep(from, dirLength,
                                     {JOURNAL_MOVE, 0, isDirectory, inode, 2, {a, b}, {strlen(a), strlen(b)}});
    int result = MovePath(from, to);
    journal.MarkStep(seq, result == 0);
    // The new name taken: by the entry itself only when the change is one of
    // letter case and the file system says the two names may be one entry.
    if (result == PERR_EXISTS && DirLength(to) == dirLength &&
        EqualIgnoringCase(from + dirLength, to + dirLength) && MoveAlias(from, to) == 1)
        result = MoveThroughTemp(journal, from, to, dirLength, isDirectory, inode);
    return result;
}

int WriteEntryEa(JournalWriter& journal, const EaRecord* record, const unsigned char* oldValue,
                 int32_t oldSize, const char* path, const char* name, bool isDirectory, uint64_t inode)
{
    size_t dirLength = DirLength(path);
    // Values beyond what any system stores are written unrecorded.
    bool fits = oldSize >= 0 && oldSize <= JOURNAL_VALUE_MAX && record->size >= 0 &&
                record->size <= JOURNAL_VALUE_MAX && strlen(name) < NAME_BUF;
    const char* entry = path + dirLength;
    uint64_t seq = !fits ? 0
                         : journal.RecordStep(path, dirLength,
                                             {JOURNAL_EA, 0, isDirectory, inode, 4,
                                              {entry, name, reinterpret_cast<const char*>(oldValue),
                                               reinterpret_cast<const char*>(record->value)},
                                              {strlen(entry), strlen(name), static_cast<size_t>(oldSize),
                                               static_cast<size_t>(record->size)}});
    int result = WriteEa(record, path, name);
    journal.MarkStep(seq, result == 0);
    return result;
}
