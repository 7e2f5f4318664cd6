// Pointing a symbolic link at another target in place.  A link's text
// cannot be changed: a new link is made beside it and the two swapped,
// so that the link's name never stands empty and no entry is replaced.
// The journal's ln record, written before the new link is made, names the
// temporary name, so that recovery can finish a fix a kill cut short.
#include "rename/rename.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "journal/journal.h"
#include "run/output.h"

namespace {

std::atomic<unsigned> linkTempCounter{0};

// Whether the link at path holds exactly text.
bool HoldsText(const char* path, const char* text)
{
    char now[PATH_BUF];
    int length = ReadLinkText(path, now, sizeof now);
    size_t size = strlen(text);
    return length >= 0 && static_cast<size_t>(length) == size && memcmp(now, text, size) == 0;
}

}  // namespace

int RepointLink(JournalWriter& journal, const char* path, const char* oldTarget, const char* newTarget)
{
    if (!HoldsText(path, oldTarget)) return PERR_EXISTS;
    uint64_t inode = 0;
    int64_t born;
    if (int result = EntryIdentity(path, &inode, &born)) return result;
    const char* slash = strrchr(path, '/');
    size_t dirLength = slash ? static_cast<size_t>(slash - path) + 1 : 0;
    const char* name = path + dirLength;
    char temp[PATH_BUF];
    uint64_t seq = 0;
    int result = PERR_EXISTS;
    // A temporary name without a name after it is one a walk never puts
    // back by itself: only the journal says what it holds.
    for (int attempt = 0; attempt < 100 && result == PERR_EXISTS; attempt++) {
        int length = snprintf(temp, sizeof temp, "%.*s%s%ld-%u", static_cast<int>(dirLength), path,
                              JOURNAL_TEMP_PREFIX, JournalRunId(), ++linkTempCounter);
        if (length < 0 || length >= PATH_BUF) return PERR_NAME_TOO_LONG;
        const char* tempName = temp + dirLength;
        seq = journal.RecordStep(path, dirLength,
                                 {JOURNAL_LINK, 0, false, inode, 4, {name, tempName, oldTarget, newTarget},
                                  {strlen(name), strlen(tempName), strlen(oldTarget), strlen(newTarget)}});
        result = MakeLink(newTarget, temp);
        if (result != 0) journal.MarkStep(seq, false);
    }
    if (result != 0) return result;
    result = ExchangeEntries(temp, path);
    if (result != 0) {
        // Nothing swapped: the new link goes, the old one stays.
        if (HoldsText(temp, newTarget)) RemoveLink(temp);
        journal.MarkStep(seq, false);
        return result;
    }
    // The swap put the old link under the temporary name, unless another
    // entry took its name in between: that one goes back to its name, and
    // only the old link itself is ever removed.
    uint64_t swapped = 0;
    bool oldLink = HoldsText(temp, oldTarget) && EntryIdentity(temp, &swapped, &born) == 0 &&
                   (!inode || swapped == inode);
    if (!oldLink) {
        if (ExchangeEntries(temp, path) == 0 && HoldsText(temp, newTarget)) {
            RemoveLink(temp);
            journal.MarkStep(seq, false);
        } else {
            journal.MarkStep(seq, true);
            ReportNames({"", temp, " holds what took the name ", path, " meanwhile; it is left as it is"});
        }
        return PERR_EXISTS;
    }
    int removed = RemoveLink(temp);
    if (removed == 0) {
        journal.MarkStep(seq, true);
        return 0;
    }
    // Kept open, the step tells the next run to remove it.
    journal.CountStranded();
    ReportNames({"", temp, " holds the old form of ", path, " (", PlatformErrorText(removed), ")",
                 seq ? "; the next run removes it" : ""});
    return 0;
}
