// Recovery: the two-step renames that an earlier run began and did not
// finish, and the link fixes whose temporary link it left.  A step that is still open (no ok or fail mark) and whose
// temporary name still exists holds its entry under that name; it goes on
// to its new name, failing that back to its old one.  Whether the temporary
// name exists is found by renaming it, so nothing is decided on the
// strength of an earlier look; but a folder that cannot be reached (a
// medium not mounted, a folder moved away) says nothing of its entries,
// and its step stays in the journal for a run that can reach it.  What
// recovery does is appended to the old journal, with the mark "recovered"
// once nothing of it is left open.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "journal/journal.h"
#include "run/output.h"

namespace {

bool JoinPath(char* out, const char* dir, const char* name)
{
    int n = snprintf(out, PATH_BUF, "%s%s", dir, name);
    return n >= 0 && n < PATH_BUF;
}

bool DirReachable(const char* dir)
{
    DirSearch search;
    if (DirOpen(dir, &search) != 0) return false;
    DirClose(&search);
    return true;
}

void AddMark(std::string* marks, int kind, uint64_t seq)
{
    JournalLine line = {kind, seq, false, 0, 0, {}, {}};
    size_t at = marks->size();
    marks->resize(at + EncodedSize(line));
    marks->resize(at + EncodeJournalLine(line, marks->data() + at));
}

// Finishes one open two-step change.  Returns the mark it earned
// (JOURNAL_OK, JOURNAL_FAIL), 0 when the temporary name is not there, or
// -1 when the entry is still under it.
int RecoverStep(const JournalLine& line, const char* dir)
{
    char temp[PATH_BUF], from[PATH_BUF], to[PATH_BUF];
    if (!JoinPath(from, dir, line.field[0]) || !JoinPath(temp, dir, line.field[1]) ||
        !JoinPath(to, dir, line.field[2]))
        return 0;
    int result = MovePath(temp, to);
    if (result == PERR_NOT_FOUND || result == PERR_NOT_DIR) {
        // No such temporary name: the step never began, or it ended; unless
        // the folder itself is out of reach.
        if (DirReachable(dir)) return 0;
        ReportNames({"", temp, " cannot be reached; its journal keeps it for a later run"});
        return -1;
    }
    if (result == 0) {
        ReportNames({"recovered ", temp, " => ", to});
        return JOURNAL_OK;
    }
    if (MovePath(temp, from) == 0) {
        ReportNames({"recovered ", temp, " => ", from, " (", to, ": ", PlatformErrorText(result), ")"});
        return JOURNAL_FAIL;
    }
    ReportNames({"", temp, " still holds ", from, " (", PlatformErrorText(result), ")"});
    return -1;
}

// Whether the link at path holds exactly text (length bytes).
bool LinkHolds(const char* path, const char* text, size_t length)
{
    char now[PATH_BUF];
    int n = ReadLinkText(path, now, sizeof now);
    return n >= 0 && static_cast<size_t>(n) == length && memcmp(now, text, length) == 0;
}

// Finishes one open link fix (an ln record): its temporary name holds the
// new link before the swap, the old one after it.  Either goes, and the
// link keeps the target it has.  Returns the mark it earned, 0 when the
// temporary name holds neither (nothing to do, or not this step's), or -1
// when the folder cannot be reached.
int RecoverLinkStep(const JournalLine& line, const char* dir)
{
    char link[PATH_BUF], temp[PATH_BUF];
    if (!JoinPath(link, dir, line.field[0]) || !JoinPath(temp, dir, line.field[1])) return 0;
    uint64_t inode = 0;
    int64_t born;
    bool before = LinkHolds(temp, line.field[3], line.length[3]);
    bool after = !before && LinkHolds(temp, line.field[2], line.length[2]) &&
                 EntryIdentity(temp, &inode, &born) == 0 && (!line.inode || inode == line.inode);
    if (!before && !after) {
        if (DirReachable(dir)) return 0;
        ReportNames({"", temp, " cannot be reached; its journal keeps it for a later run"});
        return -1;
    }
    int result = RemoveLink(temp);
    if (result != 0) {
        ReportNames({"", temp, " still holds a form of ", link, " (", PlatformErrorText(result), ")"});
        return -1;
    }
    ReportNames({"recovered ", link, " -> ", line.field[after ? 3 : 2], " (", temp, " removed)"});
    return after ? JOURNAL_OK : JOURNAL_FAIL;
}

// The files of the journal folder that recovery could not read: said in
// one line a run, however many they are, as each run meets them again.
struct Unreadable {
    int count = 0;
    std::string first;   // the first one's path and what is wrong with it
};

// Finishes the open steps of the journal path, open as handle; returns
// those still open.
int RecoverJournal(int handle, const char* path, const char* journalDir, Unreadable* unreadable)
{
    JournalText text;
    int result = ReadJournal(handle, &text, journalDir);
    if (result != 0) {
        if (unreadable->count++ == 0) {
            char where[64] = "";
            if (text.badLine) snprintf(where, sizeof where, "line %zu: not a journal record", text.badLine);
            unreadable->first = std::string(path) + ": " + (text.badLine ? where : PlatformErrorText(result));
        }
        return 0;
    }
    std::string marks;
    int left = 0;
    for (size_t i = 0; i < text.lines.size(); i++) {
        const JournalLine& line = text.lines[i];
        if ((line.kind != JOURNAL_MOVE2 && line.kind != JOURNAL_LINK) || text.state[line.seq] != STEP_OPEN)
            continue;
        int mark = line.kind == JOURNAL_LINK ? RecoverLinkStep(line, text.dirs[i]) : RecoverStep(line, text.dirs[i]);
        if (mark < 0)
            left++;
        else if (mark > 0)
            AddMark(&marks, mark, line.seq);
    }
    if (left == 0) AddMark(&marks, JOURNAL_RECOVERED, 0);
    if (JournalFileAppend(handle, marks.data(), marks.size()) != 0)
        ReportNames({"", path, ": what recovery did could not be written to it"});
    return left;
}

// The run id and the new name in a temporary name ".zarn-RUN-N-NAME";
// false for any other name.
bool SplitTempName(const char* name, long* run, const char** newName)
{
    size_t prefix = sizeof JOURNAL_TEMP_PREFIX - 1;
    if (strncmp(name, JOURNAL_TEMP_PREFIX, prefix) != 0) return false;
    const char* p = name + prefix;
    size_t digits = strspn(p, "0123456789");
    if (digits == 0 || digits > 9 || p[digits] != '-') return false;
    *run = strtol(p, nullptr, 10);
    p += digits + 1;
    digits = strspn(p, "0123456789");
    if (digits == 0 || digits > 10 || p[digits] != '-') return false;
    *newName = p + digits + 1;
    return **newName && strcmp(*newName, ".") != 0 && strcmp(*newName, "..") != 0;
}

}  // namespace

bool RecoverTempName(const char* path, char* recovered)
{
    recovered[0] = '\0';
    const char* slash = strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    long run;
    const char* newName;
    if (!SplitTempName(name, &run, &newName) || JournalRunAlive(run)) return false;
    char to[PATH_BUF];
    int n = snprintf(to, sizeof to, "%.*s%s", static_cast<int>(name - path), path, newName);
    if (n < 0 || n >= PATH_BUF) return false;
    int result = MovePath(path, to);
    if (result == 0) {
        ReportNames({"recovered ", path, " => ", to});
        memcpy(recovered, to, static_cast<size_t>(n) + 1);
    } else {
        ReportNames({"", path, " still holds ", newName, " (", PlatformErrorText(result), ")"});
    }
    return true;
}

int RecoverJournals()
{
    char dir[PATH_BUF];
    // A folder that cannot be listed is said when the run's own journal
    // cannot be made in it.
    std::vector<std::string> names;
    if (JournalDir(dir, sizeof dir) != 0 || ListJournals(dir, &names) != 0) return 0;
    int left = 0;
    Unreadable unreadable;
    char path[PATH_BUF];
    for (const std::string& name : names) {
        if (!JoinPath(path, dir, name.c_str())) continue;
        // Nor is anything but a regular file (a FIFO) waited for.
        int handle;
        if (JournalFileOpenRead(path, &handle) != 0) continue;
        bool settled = JournalSettled(handle);
        JournalFileClose(handle);
        if (settled) continue;
        // A journal that a running process holds is its own business.
        if (JournalFileOpenAppend(path, &handle) != 0) continue;
        // One that its run, killed at once, left blank records no step.
        int64_t size = -1;
        if (JournalFileSize(handle, &size) == 0 && size == 0) {
            JournalFileRemove(path);
            JournalFileClose(handle);
            continue;
        }
        left += RecoverJournal(handle, path, dir, &unreadable);
        JournalFileClose(handle);
    }
    if (unreadable.count == 1) {
        ReportNames({"", unreadable.first.c_str(), "; the journal is left as it is"});
    } else if (unreadable.count > 1) {
        char more[96];
        snprintf(more, sizeof more, "; it and %d more journals in its folder are left as they are",
                 unreadable.count - 1);
        ReportNames({"", unreadable.first.c_str(), more});
    }
    return left;
}
