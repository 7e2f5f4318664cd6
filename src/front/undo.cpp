// Undo of a journal.  Each step that the journal shows completed (or cut
// short by a kill, when its new name is there) is reverted through the same
// journal-aware rename and attribute write as a run's, so the undo writes a
// journal of its own and can be undone in turn.
#include "front/undo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "convert/report_lines.h"
#include "journal/journal.h"
#include "run/error_exit.h"
#include "run/output.h"
#include "run/quote.h"
#include "run/settings.h"
#include "run/stop.h"

namespace {

const char LONG_NAME_LABEL[] = ".LONGNAME:  ";

bool JoinPath(char* out, const char* dir, const char* name)
{
    int n = snprintf(out, PATH_BUF, "%s%s", dir, name);
    return n >= 0 && n < PATH_BUF;
}

void Count(int result)
{
    if (result == 0) {
        runState.changedCount++;
        runState.dirChangeCount++;
    } else {
        settings.failedCount++;
    }
}

// The long name a .LONGNAME value holds: the text after its 4-byte header,
// up to the first zero byte.
std::string LongNameText(const char* value, size_t size)
{
    if (size <= 4) return "";
    const char* text = value + 4;
    const void* zero = memchr(text, 0, size - 4);
    return std::string(text, zero ? static_cast<const char*>(zero) - text : size - 4);
}

// A rename back from field `to` to field `from`.  A step that was cut short
// (open) is reverted only when its new name is there.
void UndoMove(const JournalLine& line, const char* dir, bool open)
{
    const char* from = line.field[0];
    const char* to = line.field[line.kind == JOURNAL_MOVE2 ? 2 : 1];
    char current[PATH_BUF], back[PATH_BUF];
    int result = PERR_NAME_TOO_LONG;
    if (JoinPath(current, dir, to) && JoinPath(back, dir, from))
        result = settings.checkOnly ? 0 : JournalMove(current, back, line.isDirectory);
    if (open && result == PERR_NOT_FOUND) return;
    Count(result);
    if (result == 0)
        PrintChangeLine("", to, "", line.isDirectory, from, "");
    else
        PrintFailureLine("", to, "", line.isDirectory);
}

// An attribute written back to its old value, when it still holds the value
// the step wrote.
void UndoEa(const JournalLine& line, const char* dir, bool open)
{
    const char* name = line.field[0];
    const char* attr = line.field[1];
    const char* oldValue = line.field[2];
    const char* newValue = line.field[3];
    std::string oldText = LongNameText(oldValue, line.length[2]);
    std::string newText = LongNameText(newValue, line.length[3]);
    char path[PATH_BUF];
    int result = JoinPath(path, dir, name) ? 0 : PERR_NAME_TOO_LONG;
    EaRecord now = {0, 0, nullptr, 0};
    if (result == 0) result = ReadEa(&now, path, attr);
    bool unchanged = result == 0 && now.size >= 0 && static_cast<size_t>(now.size) == line.length[3] &&
                     (line.length[3] == 0 || memcmp(now.value, newValue, line.length[3]) == 0);
    if (result == 0 && !unchanged) result = PERR_EXISTS;
    if (open && result != 0) {
        FreeEa(&now);
        return;
    }
    if (result == 0 && !settings.checkOnly) {
        EaRecord back = now;
        back.value = reinterpret_cast<unsigned char*>(const_cast<char*>(oldValue));
        back.size = static_cast<int32_t>(line.length[2]);
        result = JournalWriteEa(&back, now.value, now.size, path, attr, line.isDirectory);
    }
    FreeEa(&now);
    Count(result);
    if (result == 0) {
        runState.eaChangedCount++;
        PrintChangeLine(LONG_NAME_LABEL, newText.c_str(), "", line.isDirectory, oldText.c_str(), "");
    } else {
        PrintFailureLine(LONG_NAME_LABEL, newText.c_str(), "", line.isDirectory);
    }
}

// The line that opens the steps of one directory: an empty line, then the
// directory.
void PrintUndoDirectory(const char* dir)
{
    static OutLine line;
    line.used = 0;
    line.Put("\n");
    line.PutQuoted(dir);
    line.Put("\n");
    WriteOut(line.text, line.used);
}

}  // namespace

int RunUndo()
{
    char path[PATH_BUF];
    int result = 0;
    if (settings.undoJournal) {
        if (snprintf(path, sizeof path, "%s", settings.undoJournal) >= PATH_BUF)
            result = PERR_NAME_TOO_LONG;
    } else {
        result = LatestJournal(path, sizeof path);
    }
    int handle = -1;
    if (result == 0) result = JournalFileOpen(path, &handle);
    JournalText text;
    if (result == 0) result = ReadJournal(handle, &text);
    if (handle >= 0) JournalFileClose(handle);
    if (result != 0) {
        // Reported as the opening of any other file named on the command line.
        char message[PATH_BUF + 64];
        if (result == PERR_NOT_FOUND && !settings.undoJournal)
            snprintf(message, sizeof message, "no journal to undo");
        else
            snprintf(message, sizeof message, "%s: %s", settings.undoJournal ? path : "journal",
                     result == PERR_BUSY ? "in use by a running zarn" : PlatformErrorText(result));
        ErrorExitName(2, message);
    }

    const char* shownDir = nullptr;
    for (size_t i = text.lines.size(); i-- > 0 && !StopSignal();) {
        const JournalLine& line = text.lines[i];
        int state = line.seq < text.state.size() ? text.state[line.seq] : int{STEP_OPEN};
        if (state == STEP_FAILED) continue;
        const char* dir = text.dirs[i];
        if (settings.quietLevel >= 2 && (!shownDir || strcmp(shownDir, dir) != 0)) {
            PrintUndoDirectory(dir);
            shownDir = dir;
        }
        if (line.kind == JOURNAL_EA)
            UndoEa(line, dir, state == STEP_OPEN);
        else
            UndoMove(line, dir, state == STEP_OPEN);
    }
    return 0;
}
