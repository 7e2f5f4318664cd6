// Recovery: the two-step renames that an earlier run began and did not
// finish.  A step that is still open (no ok or fail mark) and whose
// temporary name still exists holds its entry under that name; it goes on
// to its new name, failing that back to its old one.  Whether the temporary
// name exists is found by renaming it, so nothing is decided on the
// strength of an earlier look.  What recovery does is appended to the old
// journal, with its end mark once nothing of it is left open.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "journal/journal.h"
#include "run/output.h"
#include "run/settings.h"

namespace {


bool JoinPath(char* out, const char* dir, const char* name)
{
    int n = snprintf(out, PATH_BUF, "%s%s", dir, name);
    return n >= 0 && n < PATH_BUF;
}

// Finishes the open steps of one journal; returns those still open.
int RecoverJournal(int handle)
{
    JournalText text;
    if (ReadJournal(handle, &text) != 0) return 0;
    std::string marks = text.endsInLineFeed ? "" : "\n";
    int left = 0;
    char temp[PATH_BUF], from[PATH_BUF], to[PATH_BUF];
    for (size_t i = 0; i < text.lines.size(); i++) {
        const JournalLine& line = text.lines[i];
        if (line.kind != JOURNAL_MOVE2) continue;
        if (line.seq < text.state.size() && text.state[line.seq] != STEP_OPEN) continue;
        if (!JoinPath(from, text.dirs[i], line.field[0]) ||
            !JoinPath(temp, text.dirs[i], line.field[1]) || !JoinPath(to, text.dirs[i], line.field[2]))
            continue;
        int result = MovePath(temp, to);
        // No such temporary name: the step never began, or it ended.
        if (result == PERR_NOT_FOUND || result == PERR_NOT_DIR) continue;
        char mark[48];
        if (result == 0) {
            ReportNames({"recovered ", temp, " => ", to});
            snprintf(mark, sizeof mark, "ok %" PRIu64 "\n", line.seq);
        } else if (MovePath(temp, from) == 0) {
            ReportNames({"recovered ", temp, " => ", from, " (", to, ": ", PlatformErrorText(result), ")"});
            snprintf(mark, sizeof mark, "fail %" PRIu64 "\n", line.seq);
        } else {
            ReportNames({"", temp, " still holds ", from, " (", PlatformErrorText(result), ")"});
            left++;
            continue;
        }
        marks += mark;
    }
    if (left == 0) marks += "end\n";
    JournalFileAppend(handle, marks.data(), marks.size());
    return left;
}

}  // namespace

int RecoverJournals()
{
    char dir[PATH_BUF];
    if (JournalDir(dir, sizeof dir) != 0) return 0;
    int left = 0;
    char path[PATH_BUF];
    for (const std::string& name : ListJournals(dir)) {
        if (!JoinPath(path, dir, name.c_str())) continue;
        int handle;
        // A journal that a running process holds is its own business.
        if (JournalFileOpen(path, &handle) != 0) continue;
        if (!JournalEnded(handle)) left += RecoverJournal(handle);
        JournalFileClose(handle);
    }
    return left;
}
