// Undo of a journal.  Each step that the journal shows completed (or cut
// short by a kill, when its new name holds the entry) is reverted through
// the same rename and attribute write as a run's (src/rename), so the
// undo writes a journal of its own and can be undone in turn.
//
// The journal is read whole and checked before anything is touched, and
// each step is reverted only when the entry under its new name is still
// the entry that was renamed (its inode number, where the file system
// keeps one).  Check mode walks the same steps over a picture of the tree
// in which every revert so far has been made, so that it prints what the
// real undo would.
#include "front/undo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "convert/outcome.h"
#include "convert/report_lines.h"
#include "front/undo_chain.h"
#include "journal/journal.h"
#include "paths/paths.h"
#include "rename/rename.h"
#include "run/error_exit.h"
#include "run/output.h"
#include "run/quote.h"
#include "run/options.h"
#include "run/run.h"
#include "run/stop.h"

namespace {

// The reasons of an undo's failures that are no system error.
const char ANOTHER_ENTRY[] = "another entry than the one renamed is there now";
const char VALUE_CHANGED[] = "the .LONGNAME value was changed since";

bool JoinPath(char* out, const char* dir, const char* name)
{
    int n = snprintf(out, PATH_BUF, "%s%s", dir, name);
    return n >= 0 && n < PATH_BUF;
}

// The tree as the undo leaves it.  A real undo changes the tree itself;
// check mode keeps here the reverts it would have made: which paths they
// free, which they fill, and where the entry now under a path really is.
struct Picture {
    std::set<std::string> gone;
    std::map<std::string, std::string> realPath;

    std::string Real(const std::string& path) const
    {
        auto it = realPath.find(path);
        return it == realPath.end() ? path : it->second;
    }
    // 0 when an entry is at path, with its inode and the time it was
    // made; else an error kind.
    int Look(const std::string& path, uint64_t* inode, int64_t* born) const
    {
        if (gone.count(path)) return PERR_NOT_FOUND;
        return EntryIdentity(Real(path).c_str(), inode, born);
    }
    void Move(const std::string& from, const std::string& to)
    {
        std::string real = Real(from);
        realPath.erase(from);
        gone.insert(from);
        gone.erase(to);
        realPath[to] = real;
    }
};

// One undo: the run it is part of, what it has done (for the summary), the
// lines its report is put together in, the picture of the tree, and what
// it has found out about the journal's directories.  The undo runs on the
// program's own thread alone.
struct Undo {
    explicit Undo(Run& run) : run(run), counts(run.totals) {}

    Run& run;
    RunCounts& counts;
    OutLine reportLine;
    OutLine pathLine;
    Picture picture;
    // When the run of the journal being reverted began, in nanoseconds.
    int64_t runTime = 0;
    // The medium each directory is on now, "" where it cannot be told; and
    // the last one asked for, as the steps of one directory follow each
    // other (a step's directory is one text of the journal for all of them).
    std::map<std::string, std::string> mediaNow;
    const char* lastDir = nullptr;
    const std::string* lastMedium = nullptr;

    void Count(int result);
    // The links the undo pointed back so far, by path: a link cannot be
    // changed in place, so the one there now is a new entry, which the
    // journal's earlier steps know by the old link's inode number.  Each
    // maps that number to the new one.
    std::map<std::string, std::pair<uint64_t, uint64_t>> relinked;

    uint64_t InodeNow(const char* path, uint64_t inode) const;
    int SameEntry(const char* path, uint64_t inode, bool madeByRun = false);
    int CheckMove(const char* current, const char* back);
    void UndoMove(const JournalLine& line, const char* dir, bool open, bool finishing, bool madeByRun);
    void UndoEa(const JournalLine& line, const char* dir, bool open);
    void UndoLink(const JournalLine& line, const char* dir, bool open);
    void PrintPathLine(const char* text, const char* path, const char* after);
    const std::string& MediumNow(const char* dir);
    bool SameMedium(const JournalText& text, size_t i);
    RunError RefuseUnverifiable(const char* path, const JournalText& text);
    bool OtherMedium(const JournalText& text, size_t i, std::set<std::string>* said);
    RunError Revert(const JournalRun& journal);
};

void Undo::Count(int result)
{
    if (result == 0)
        counts.changed++;
    else
        counts.failed++;
}

// Whether the entry at path is the one a step recorded: 0 when it is,
// PERR_NOT_FOUND when nothing is there, PERR_EXISTS when another entry is
// (another inode number, or one made after the run began: a number is
// given again to the next entry made once its entry is removed).
int Undo::SameEntry(const char* path, uint64_t inode, bool madeByRun)
{
    uint64_t now = 0;
    int64_t born = -1;
    int result = picture.Look(path, &now, &born);
    if (result != 0) return result == PERR_NOT_DIR ? PERR_NOT_FOUND : result;
    // A link this undo made anew is that entry, made after the run (its
    // number may even be the old link's, given again).
    auto it = relinked.find(path);
    if (inode && it != relinked.end() && it->second.first == inode) return now == it->second.second ? 0 : PERR_EXISTS;
    if (inode && now && now != inode) return PERR_EXISTS;
    return runTime > 0 && born > runTime && !madeByRun ? PERR_EXISTS : 0;
}

// The inode number of the entry a step knows as inode at path: that of the
// link made there when the undo pointed it back, else inode itself.
uint64_t Undo::InodeNow(const char* path, uint64_t inode) const
{
    auto it = relinked.find(path);
    return inode && it != relinked.end() && it->second.first == inode ? it->second.second : inode;
}

// The rename back in check mode: what the real one would meet.
int Undo::CheckMove(const char* current, const char* back)
{
    uint64_t inode;
    int64_t born;
    if (picture.Look(back, &inode, &born) == 0) {
        // Taken, unless by the entry itself under another case.
        uint64_t self = 0;
        picture.Look(current, &self, &born);
        bool alias = EqualIgnoringCase(current, back) &&
                     ((self && self == inode) || MoveAlias(picture.Real(current).c_str(), back) == 1);
        if (!alias) return PERR_EXISTS;
    }
    picture.Move(current, back);
    return 0;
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
// (open) is reverted only when its new name holds the entry; in the finish
// of an undo cut short, a step already reverted is passed over.  An entry
// the run itself made (madeByRun: a link it pointed elsewhere) is younger
// than the run, and is known by its number alone.
void Undo::UndoMove(const JournalLine& line, const char* dir, bool open, bool finishing, bool madeByRun)
{
    const char* from = line.field[0];
    const char* to = line.field[line.kind == JOURNAL_MOVE2 ? 2 : 1];
    char current[PATH_BUF], back[PATH_BUF];
    int result = PERR_NAME_TOO_LONG;
    bool replaced = false;   // another entry holds the new name, not the one renamed
    current[0] = '\0';
    if (JoinPath(current, dir, to) && JoinPath(back, dir, from)) {
        result = SameEntry(current, line.inode, madeByRun);
        if (result == PERR_NOT_FOUND && (open || (finishing && SameEntry(back, line.inode, madeByRun) == 0)))
            return;
        if (result == PERR_EXISTS && open) return;
        replaced = result == PERR_EXISTS;
        if (result == 0)
            result = run.options.checkOnly ? CheckMove(current, back)
                                           : RenameEntry(run.journal, current, back, line.isDirectory,
                                                         InodeNow(current, line.inode));
    }
    Count(result);
    ChangeOutcome outcome;
    outcome.isDirectory = line.isDirectory;
    outcome.error = result;
    outcome.reason = result == PERR_EXISTS && replaced ? ANOTHER_ENTRY : nullptr;
    outcome.path = current;
    outcome.oldBody = to;
    outcome.newBody = from;
    ReportOutcome(run.options, reportLine, outcome);
}

// An attribute written back to its old value, when it still holds the value
// the step wrote.
void Undo::UndoEa(const JournalLine& line, const char* dir, bool open)
{
    const char* name = line.field[0];
    const char* attr = line.field[1];
    const char* oldValue = line.field[2];
    const char* newValue = line.field[3];
    std::string oldText = LongNameText(oldValue, line.length[2]);
    std::string newText = LongNameText(newValue, line.length[3]);
    char path[PATH_BUF];
    path[0] = '\0';
    int result = JoinPath(path, dir, name) ? 0 : PERR_NAME_TOO_LONG;
    // Only the entry written is written back: one made since under its
    // name, even with the same value, is another's.
    if (result == 0) result = SameEntry(path, line.inode);
    bool identified = result == 0;
    // Check mode has moved no entry: it looks where the entry really is.
    std::string real = result == 0 ? picture.Real(path) : "";
    EaRecord now = {0, 0, nullptr, 0};
    if (result == 0) result = ReadEa(&now, real.c_str(), attr);
    bool unchanged = result == 0 && now.size >= 0 && static_cast<size_t>(now.size) == line.length[3] &&
                     (line.length[3] == 0 || memcmp(now.value, newValue, line.length[3]) == 0);
    if (result == 0 && !unchanged) result = PERR_EXISTS;
    if (open && result != 0) {
        FreeEa(&now);
        return;
    }
    if (result == 0 && !run.options.checkOnly) {
        EaRecord back = now;
        back.value = reinterpret_cast<unsigned char*>(const_cast<char*>(oldValue));
        back.size = static_cast<int32_t>(line.length[2]);
        result = WriteEntryEa(run.journal, &back, now.value, now.size, path, attr, line.isDirectory, line.inode);
    }
    FreeEa(&now);
    Count(result);
    if (result == 0) counts.eaChanged++;
    ChangeOutcome outcome;
    outcome.kind = ChangeKind::LongName;
    outcome.isDirectory = line.isDirectory;
    outcome.error = result;
    if (result == PERR_EXISTS) outcome.reason = identified ? VALUE_CHANGED : ANOTHER_ENTRY;
    outcome.path = path;
    outcome.oldBody = newText.c_str();
    outcome.newBody = oldText.c_str();
    ReportOutcome(run.options, reportLine, outcome);
}

// A link pointed back at its old target, when it still holds the one the
// step gave it.  The fix made a new link, so its inode tells nothing: the
// text it holds does.  A line on standard error says it, as the run did.
void Undo::UndoLink(const JournalLine& line, const char* dir, bool open)
{
    const char* oldTarget = line.field[2];
    const char* newTarget = line.field[3];
    char path[PATH_BUF], now[PATH_BUF];
    int result = JoinPath(path, dir, line.field[0]) ? 0 : PERR_NAME_TOO_LONG;
    // Check mode has moved no entry: it looks where the link really is.
    std::string real = result == 0 ? picture.Real(path) : "";
    int length = result == 0 ? ReadLinkText(real.c_str(), now, sizeof now) : result;
    bool holdsNew = length >= 0 && static_cast<size_t>(length) == line.length[3] &&
                    memcmp(now, newTarget, line.length[3]) == 0;
    // A fix cut short before its swap left the old text in place.
    if (open && !holdsNew) return;
    result = length < 0 ? length : holdsNew ? 0 : PERR_EXISTS;
    if (result == 0 && !run.options.checkOnly) result = RepointLink(run.journal, path, newTarget, oldTarget);
    uint64_t inode = 0;
    int64_t born;
    if (result == 0 && line.inode && EntryIdentity(real.c_str(), &inode, &born) == 0 && inode)
        relinked[path] = {line.inode, inode};
    if (result != 0) {
        ReportNames({"", path, " -> ", newTarget, " could not be pointed back at ", oldTarget, " (",
                     result == PERR_EXISTS ? "it changed since the run" : PlatformErrorText(result), ")"});
    } else {
        ReportNames({"", path, " -> ", newTarget, run.options.checkOnly ? " would point back at " : " points back at ",
                     oldTarget, ""});
    }
}

// A line of the report, with path quoted: text, path, after.
void Undo::PrintPathLine(const char* text, const char* path, const char* after)
{
    OutLine& line = pathLine;
    line.used = 0;
    line.Put(text);
    line.PutQuoted(path);
    line.Put(after);
    WriteOut(line.text, line.used);
}

// Error 2 for the journal path, as for the opening of any other file named
// on the command line.
RunError JournalError(const char* path, int result, size_t badLine)
{
    char message[PATH_BUF + 96];
    if (badLine)
        snprintf(message, sizeof message, "%s: line %zu: %s", path, badLine,
                 badLine == 1 ? "not a zarn journal" : "not a zarn journal record");
    else
        snprintf(message, sizeof message, "%s: %s", path,
                 result == PERR_BUSY ? "in use by a running zarn" : PlatformErrorText(result));
    return MakeNameError(2, message);
}

// Whether the journal path may be one a running zarn writes: a file of
// the journal directory dir, by whatever spelling of its folder; or a
// symbolic link, which may lead there.  Only those are asked about, as
// asking takes a lock for an instant, and a file the user keeps elsewhere
// is only read.
bool InJournalDir(const char* path, const char* dir)
{
    if (!*dir) return false;
    if (IsSymlink(path) == 1) return true;
    const char* slash = strrchr(path, '/');
    std::string folder(path, slash ? static_cast<size_t>(slash - path) + 1 : 0);
    char real[PATH_BUF], journals[PATH_BUF];
    if (ResolveDir(folder.c_str(), real, sizeof real) != 0 || ResolveDir(dir, journals, sizeof journals) != 0)
        return strncmp(path, dir, strlen(dir)) == 0;
    return strcmp(real, journals) == 0;
}

// Reads the journal path whole, read-only.  Returns no error, or the
// error that ends the run.
RunError ReadWhole(const char* path, JournalText* text)
{
    char dir[PATH_BUF];
    if (JournalDir(dir, sizeof dir) != 0) dir[0] = '\0';
    int handle = -1;
    int result = JournalFileOpenRead(path, &handle);
    if (result == 0 && InJournalDir(path, dir) && JournalFileInUse(handle) == 1) result = PERR_BUSY;
    if (result == 0) result = ReadJournal(handle, text, dir);
    if (handle >= 0) JournalFileClose(handle);
    if (result != 0) return JournalError(path, result, text->badLine);
    return RunError();
}

// Error 2: the journal path cannot be undone safely, for the reason given,
// at its line number.
RunError JournalRefused(const char* path, size_t lineNumber, const char* reason)
{
    char message[PATH_BUF + 160];
    snprintf(message, sizeof message, "%s: line %zu: %s", path, lineNumber, reason);
    return MakeNameError(2, message);
}

const std::string& Undo::MediumNow(const char* dir)
{
    if (dir == lastDir) return *lastMedium;
    auto it = mediaNow.find(dir);
    if (it == mediaNow.end()) {
        char medium[128];
        if (QueryMedium(dir, medium, sizeof medium) != 0) medium[0] = '\0';
        it = mediaNow.emplace(dir, medium).first;
    }
    lastDir = dir;
    lastMedium = &it->second;
    return it->second;
}

// Whether step i's directory is on the medium its run renamed on, as far
// as can be told: journals before version 3 and media not told then or
// now (a folder gone) are not held against it.
bool Undo::SameMedium(const JournalText& text, size_t i)
{
    const char* then = text.media[i];
    if (!then || !*then) return true;
    const std::string& now = MediumNow(text.dirs[i]);
    return now.empty() || now == then;
}

// Refuses, before anything is touched, a journal whose entries could not
// be told from others: one without the run's time (an entry made since
// would pass for the one renamed), of the first version (no inode
// numbers), or with a step recorded without inode or medium where the file
// system keeps one -- which the writer never does.  Returns no error, or
// the refusal.
RunError Undo::RefuseUnverifiable(const char* path, const JournalText& text)
{
    if (text.version < 2)
        return JournalRefused(path, 1,
                              "a journal of the first form, which keeps no inode numbers: it cannot be undone safely");
    if (text.timeNs == 0)
        return JournalRefused(path, 1, "the time of the run cannot be read: undo cannot tell the entries it renamed");
    for (size_t i = 0; i < text.lines.size(); i++) {
        const JournalLine& line = text.lines[i];
        if (text.state[line.seq] == STEP_FAILED) continue;
        if (text.media[i] && !*text.media[i] && !MediumNow(text.dirs[i]).empty())
            return JournalRefused(path, text.lineNumbers[i],
                                  "a step without the medium of its folder: it cannot be undone safely");
        if (line.inode || (line.kind == JOURNAL_EA && text.version < 3) || !SameMedium(text, i)) continue;
        const char* name = line.kind == JOURNAL_EA || line.kind == JOURNAL_LINK
                               ? line.field[0]
                               : line.field[line.kind == JOURNAL_MOVE2 ? 2 : 1];
        char entry[PATH_BUF];
        uint64_t inode = 0;
        int64_t born;
        if (JoinPath(entry, text.dirs[i], name) && EntryIdentity(entry, &inode, &born) == 0 && inode != 0)
            return JournalRefused(path, text.lineNumbers[i],
                                  "a step without the inode number its file system keeps: it cannot be undone safely");
    }
    return RunError();
}

// Says once for each medium of the journal that is not where its folders
// are now; those steps are passed over.  Returns whether step i is.
bool Undo::OtherMedium(const JournalText& text, size_t i, std::set<std::string>* said)
{
    if (SameMedium(text, i)) return false;
    if (said->insert(text.media[i]).second)
        ReportNames({"", text.dirs[i], " is on another file system than the one the run renamed on;"
                     " nothing on it is reverted"});
    return true;
}

// Chooses the journal that --undo (or --redo) reverts, into path: an undo
// or redo cut short first, which is finished whatever came after it;
// else the newest run or redo not undone (the newest undo not redone).
// A newest journal that cannot be read or is being written is taken, for
// the undo to say why.  *redo says whether reverting it redoes.  Returns no error, or the one
// that ends the run.
RunError ChooseJournal(bool redoing, char* path, int size, bool* redo)
{
    int result = LatestJournal(path, size);
    if (result == PERR_NOT_FOUND) return MakeNameError(2, redoing ? "no undo to redo" : "no journal to undo");
    if (result != 0) return JournalError(*path ? path : "journal", result, 0);
    char dir[PATH_BUF];
    UndoChain chain;
    if (JournalDir(dir, sizeof dir) != 0 || LoadUndoChain(dir, false, &chain) != 0) return RunError();
    int chosen = chain.unfinished >= 0 ? chain.unfinished : redoing ? chain.nextRedo : chain.nextUndo;
    // The latest journal, unreadable or being written: it is what an undo
    // took before, and says why it cannot be undone.
    for (const ChainJournal& latest : chain.journals) {
        if (latest.path == path && (latest.result != 0 || latest.inUse) && chain.unfinished < 0) return RunError();
    }
    if (chosen < 0)
        return MakeNameError(2, redoing ? "no undo to redo" : "no run to undo: every kept run is undone");
    snprintf(path, static_cast<size_t>(size), "%s", chain.journals[chosen].path.c_str());
    *redo = chain.steps[chosen].kind == ChainKind::Undo;
    return RunError();
}

RunError Undo::Revert(const JournalRun& journal)
{
    const Options& options = run.options;
    char path[PATH_BUF], undone[PATH_BUF];
    bool redo = false;
    if (options.undoJournal) {
        // Kept as an absolute path: the undo's own journal names it.
        if (MakeAbsolutePath(path, options.undoJournal, PATH_BUF) != 0)
            return JournalError(options.undoJournal, PERR_NAME_TOO_LONG, 0);
    } else if (RunError error = ChooseJournal(options.redo, path, sizeof path, &redo)) {
        return error;
    }

    JournalText text;
    if (RunError error = ReadWhole(path, &text)) return error;
    // A journal named by the user is an undo when it says so; one of the
    // chain was told by the replay, which knows the journals of earlier forms.
    if (options.undoJournal) redo = text.undoOf && !text.redo;
    // The latest journal is an undo that was cut short: it is finished,
    // written on in its own journal, rather than reverted.
    bool finishing = !options.undoJournal && text.undoOf && !text.ended;
    if (finishing) {
        // The journal reverted is read first: the undo's own journal is
        // written on only once there is something to finish.
        snprintf(undone, sizeof undone, "%s", text.undoOf);
        uint64_t lastSeq = text.lines.size();
        int resumedVersion = text.version;
        ReportNames({"finishing the undo of ", undone, ", which was cut short"});
        if (RunError error = ReadWhole(undone, &text)) return error;
        if (RunError error = RefuseUnverifiable(undone, text)) return error;
        if (!options.checkOnly && !options.noJournal) {
            JournalRun again = journal;
            again.undoOf = undone;
            int result = run.journal.Resume(again, path, lastSeq, resumedVersion);
            if (result != 0) return JournalError(path, result, 0);
        }
    } else {
        snprintf(undone, sizeof undone, "%s", path);
        if (RunError error = RefuseUnverifiable(undone, text)) return error;
        if (!options.checkOnly && !options.noJournal) {
            JournalRun again = journal;
            again.undoOf = undone;
            again.redo = redo;
            run.journal.Start(again);
        }
    }
    runTime = text.timeNs;
    snprintf(run.reverted, sizeof run.reverted, "%s", undone);
    if (ReportsDirectories(options)) PrintPathLine("\nReverting ", undone, "\n");

    // The renames of links the run had made anew, under the name a link
    // fix gave them before.
    std::set<std::string> linksMade;
    std::vector<bool> madeByRun(text.lines.size());
    for (size_t i = 0; i < text.lines.size(); i++) {
        const JournalLine& line = text.lines[i];
        std::string at = std::string(text.dirs[i]) + line.field[0];
        if (line.kind == JOURNAL_LINK && text.state[line.seq] != STEP_FAILED) linksMade.insert(at);
        if (line.kind == JOURNAL_MOVE || line.kind == JOURNAL_MOVE2) madeByRun[i] = linksMade.count(at) != 0;
    }
    const char* shownDir = nullptr;
    std::set<std::string> otherMedia;
    for (size_t i = text.lines.size(); i-- > 0 && !StopSignal() && !OutputError();) {
        const JournalLine& line = text.lines[i];
        int state = text.state[line.seq];
        if (state == STEP_FAILED) continue;
        if (OtherMedium(text, i, &otherMedia)) {
            counts.failed += state == STEP_DONE;
            continue;
        }
        const char* dir = text.dirs[i];
        if (options.quiet == Quiet::Full && !options.json && (!shownDir || strcmp(shownDir, dir) != 0)) {
            PrintPathLine("\n", dir, "\n");
            shownDir = dir;
        }
        if (line.kind == JOURNAL_EA)
            UndoEa(line, dir, state == STEP_OPEN);
        else if (line.kind == JOURNAL_LINK)
            UndoLink(line, dir, state == STEP_OPEN);
        else
            UndoMove(line, dir, state == STEP_OPEN, finishing, madeByRun[i]);
    }
    return RunError();
}

}  // namespace

RunError RunUndo(Run& run, const JournalRun& journal)
{
    // Its report lines are large: the undo is not kept on the stack.
    auto undo = std::make_unique<Undo>(run);
    return undo->Revert(journal);
}
