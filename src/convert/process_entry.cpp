// The entry processor: the walker's callback for every entry of a target.
// It selects the entry, frames each directory of the report with a header
// and a count line, runs the long-name step and converts the real name by
// the case rule, renaming the entry in place.  All working storage is the
// worker's (EntryWork): the processor allocates nothing.
#include "convert/process_entry.h"

#include <cstdio>
#include <cstring>

#include "convert/links.h"
#include "convert/long_name.h"
#include "convert/report_lines.h"
#include "rename/rename.h"
#include "run/plan.h"
#include "run/options.h"
#include "match/match.h"
#include "paths/paths.h"

static void CopyName(char* dst, const char* src)
{
    size_t length = strnlen(src, NAME_BUF - 1);
    memcpy(dst, src, length);
    dst[length] = '\0';
}

// Splits path into dir, body and ext.  The walker presents the entries of
// a directory one after another, so the dir of the entry before is reused
// while the path begins with it: only the name is taken apart.  Returns 0,
// or -1 when a part had to be cut.
static int SplitEntryPath(EntryWork& w, const char* path)
{
    if (w.frontLen >= 2 && strncmp(path, w.dir, static_cast<size_t>(w.frontLen)) == 0) {
        int result = SplitNameAfter(path, w.frontLen, w.body, w.ext);
        if (result <= 0) return result;
    }
    int result = SplitPath(path, w.dir, w.body, w.ext);
    w.frontLen = result == 0 ? static_cast<int>(strlen(w.dir)) : 0;
    return result;
}

// Whether an exclusion name matches the entry; the first match decides.
static bool Excluded(EntryWork& w, const char* path)
{
    // Most runs name no exclusions: then no entry pays for finding its name.
    const Options& o = w.run.options;
    if (!o.excludes) return false;
    const char* name = GetNamePart(path);
    unsigned flags = o.posixMatch
                         ? MATCH_STYLE_POSIX | MATCH_PATHNAME | MATCH_PERIOD | MATCH_PATHPREFIX
                         : MATCH_STYLE_OS2 | MATCH_IGNORECASE | MATCH_PATHNAME | MATCH_PERIOD |
                               MATCH_PATHPREFIX;
    for (const NameNode* e = o.excludes; e; e = e->next) {
        const char* pattern = e->name;
        // An absolute exclusion is tested against the full path, any other
        // against the entry's name.
        const char* tested = pattern[0] == '/' ? path : name;
        if (MatchName(pattern, tested, flags) == 0) return true;
    }
    return false;
}

// Selection by attributes, the case-sensitive target pattern of -p and the
// exclusion names, tested in this order.
static bool Selected(EntryWork& w, const char* path, unsigned attr)
{
    const Options& o = w.run.options;
    unsigned required = o.attrRequired;
    unsigned excluded = o.attrExcluded;
    if (required && (attr & required) != required) return false;
    if (excluded && (attr & excluded)) return false;
    if (o.posixMatch &&
        MatchName(w.run.posixPattern, GetNamePart(path),
                  MATCH_STYLE_POSIX | MATCH_PATHNAME | MATCH_PERIOD) != 0) {
        return false;
    }
    return !Excluded(w, path);
}

// The entry's path with its name made of newBody and newExt (of the given
// lengths), in newPath: the path's own dir, which ends in a
// separator (or are empty), then the two parts, since newExt is empty or
// begins with its '.'.  Returns 0, or -1 when it would not fit.
static int JoinNewPath(EntryWork& w, const char* path, size_t bodyLen, size_t extLen)
{
    // A path split whole has frontLen bytes of dir.
    size_t front = static_cast<size_t>(w.frontLen);
    if (front + bodyLen + extLen >= sizeof w.newPath) return -1;
    memcpy(w.newPath, path, front);
    memcpy(w.newPath + front, w.newBody, bodyLen);
    memcpy(w.newPath + front + bodyLen, w.newExt, extLen + 1);
    return 0;
}

// Puts the rename check mode found for the entry at path into plan, with
// the line just written for it: a step with the entry's identity, or
// (result not 0) a rename that would fail.
static void NotePlanned(Plan& plan, EntryWork& w, const char* path, int result, bool isDirectory, uint64_t inode)
{
    if (result != 0) {
        plan.EndFailure();
        return;
    }
    PlannedStep step;
    step.path = path;
    step.dirLength = static_cast<size_t>(w.frontLen);
    step.newName = w.newPath + w.frontLen;
    step.body = w.body;
    step.ext = w.ext;
    step.newBody = w.newBody;
    step.newExt = w.newExt;
    step.isDirectory = isDirectory;
    step.listedInode = inode;
    step.known = EntryIdentity(path, &step.inode, &step.born) == 0;
    plan.EndStep(std::move(step));
}

// The real name by the case rule, then the rename.
static void ConvertRealName(EntryWork& w, const char* path, bool isDirectory, uint64_t inode)
{
    const Options& o = w.run.options;
    memcpy(w.newBody, w.body, w.bodyLen + 1);
    memcpy(w.newExt, w.ext, w.extLen + 1);
    int letteredParts = 0;
    w.caseState.capitalisedSoFar = true;
    w.caseState.tooLong = false;
    // The body first: it can break the capitalised form for the extension.
    int convertedParts = ConvertCase(o.caseRule, w.caseState, w.newBody, o.convertBody, &letteredParts);
    convertedParts += ConvertCase(o.caseRule, w.caseState, w.newExt, o.convertExt, &letteredParts);
    if (!AcceptsConversion(o.caseRule, letteredParts, convertedParts)) return;

    // A name whose new form would pass the longest a name can be fails; a
    // conversion that gives back the same bytes changes nothing at all.
    size_t bodyLen = strlen(w.newBody);
    size_t extLen = strlen(w.newExt);
    bool tooLong = w.caseState.tooLong || bodyLen + extLen > NAME_MAX_LEN;
    if (!tooLong && bodyLen == w.bodyLen && extLen == w.extLen && memcmp(w.newBody, w.body, bodyLen) == 0 &&
        memcmp(w.newExt, w.ext, extLen) == 0) {
        return;
    }
    int result = tooLong || JoinNewPath(w, path, bodyLen, extLen) != 0 ? PERR_NAME_TOO_LONG : 0;
    // A check run refuses a new name that another entry of the directory
    // holds, as the rename of a real run would, and notes the names it
    // gives: a later entry may ask for the same one.
    if (result == 0 && o.checkOnly) {
        if (NameHeldBySibling(w.walker, w.newPath + w.frontLen, bodyLen + extLen)) {
            result = PERR_EXISTS;
        } else {
            NoteNameTaken(w.walker, w.newPath + w.frontLen);
        }
    }
    if (result == 0 && !o.checkOnly) {
        result = RenameEntry(w.run.journal, path, w.newPath, isDirectory, inode);
        w.moveTried = true;
        if (result == 0 && isDirectory) {
            // Its contents are reached under the name it has now.
            snprintf(w.newName, sizeof w.newName, "%s%s", w.newBody, w.newExt);
            NoteEntryRenamed(w.walker, w.newName);
        }
    }
    if (result == 0) NoteRenameForLinks(w, path, w.newPath + w.frontLen);
    Plan* plan = w.run.plan;
    if (plan) plan->BeginSlot();
    ReportRealNameResult(w, result, ChangeKind::Rename, path, w.body, w.ext, isDirectory, w.newBody, w.newExt);
    if (plan) NotePlanned(*plan, w, path, result, isDirectory, inode);
}

// Step 2: the target's file system, checked at its first entry (by
// whichever worker presents that).  Returns 0 to go on, -1 to pass over
// the target, or an error code that ends the run.
static int CheckTarget(EntryWork& w, const char* path)
{
    TargetCheck& target = w.run.target;
    if (!target.done.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> hold(target.lock);
        if (!target.done.load(std::memory_order_relaxed)) {
            int result = CheckFileSystem(w, path);
            if (result > 0) return result;
            target.passOver = result < 0;
            target.done.store(true, std::memory_order_release);
        }
    }
    return target.passOver ? -1 : 0;
}

int ProcessEntry(EntryWork& w, const char* path, const TreeNode* node)
{
    const Options& o = w.run.options;
    // The empty target presents no entry: nothing to select.
    if (!node) return 0;

    // 1. Split; a name whose only '.' leads it is all extension.  A part
    // that had to be cut would rename the entry to a wrong name: refuse it.
    bool whole = SplitEntryPath(w, path) == 0;
    if (w.body[0] == '.' && !w.ext[0]) {
        CopyName(w.ext, w.body);
        w.body[0] = '\0';
    }
    w.bodyLen = strlen(w.body);
    w.extLen = strlen(w.ext);

    // 2. Per-target set-up at the first entry of every target.
    if (int result = CheckTarget(w, path)) return result;

    // 3. Selection, by the path as read: exclusions name entries as they
    // were when the run began, also below a directory renamed since.
    bool isDirectory = (node->attr & FILE_DIRECTORY) != 0;
    bool skipped = !whole || !Selected(w, PathAsRead(w.walker, path), node->attr);

    // 4. Directory header, also for a skipped entry.
    bool files = TakesFiles(o.kinds);
    bool directories = TakesDirectories(o.kinds);
    bool dirMatch = (node->walkFlags & NODE_DIRMATCH) != 0;
    if ((files && !isDirectory && (node->walkFlags & NODE_FIRST)) || (directories && dirMatch)) {
        w.dirChanges = 0;
        if (ReportsDirectories(o)) {
            if (w.run.plan) w.run.plan->BeginSlot();
            PrintDirectoryHeader(o.quiet, w.line, w.dir, w.body, w.ext, isDirectory);
            if (w.run.plan) w.run.plan->EndHeader(w.dir, w.body, w.ext, isDirectory);
            w.countLineOpen = true;
        }
    }

    // 5.-8. A selected entry of a chosen kind: long name, real name, and
    // the rename onto itself after an attribute write without a rename.
    w.moveTried = false;
    w.eaWriteTried = false;
    if (!skipped && ((files && !isDirectory) || (directories && dirMatch))) {
        LongNameMode mode = w.run.target.longNameMode;
        if (UsesLongName(mode)) ProcessLongName(w, path, isDirectory, node->inode);
        if (ConvertsRealName(mode)) ConvertRealName(w, path, isDirectory, node->inode);
        if (!o.checkOnly && w.eaWriteTried && !w.moveTried) MovePath(path, path);
    }

    // 9. Directory count line.
    if (ReportsDirectories(o) &&
        ((files && !isDirectory && (node->walkFlags & NODE_LAST)) || (directories && dirMatch))) {
        if (w.run.plan) w.run.plan->BeginSlot();
        PrintCountLine(w.line, w.dirChanges);
        if (w.run.plan) w.run.plan->EndCount();
        w.countLineOpen = false;
    }
    return 0;
}
