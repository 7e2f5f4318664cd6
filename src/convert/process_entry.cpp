// The entry processor: the walker's callback for every entry of a target.
// It selects the entry, frames each directory of the report with a header
// and a count line, runs the long-name step and converts the real name by
// the case rule, renaming the entry in place.  All working storage is fixed
// module storage: the processor is never re-entered and allocates nothing.
#include "convert/process_entry.h"

#include <cstdio>
#include <cstring>

#include "convert/long_name.h"
#include "convert/report_lines.h"
#include "journal/journal.h"
#include "run/settings.h"
#include "match/match.h"
#include "paths/paths.h"

bool moveTried;
bool eaWriteTried;

// The parts of the entry's path, after the leading-dot rule.
static char drive[3];
static char dir[PATH_BUF];
static char body[NAME_BUF];
static char ext[NAME_BUF];
static size_t bodyLen;
static size_t extLen;
// Work copies that the case rule rewrites, and what they join into.
static char newBody[NAME_BUF];
static char newExt[NAME_BUF];
static char newPath[PATH_BUF];
static char newName[2 * NAME_BUF];
// The string an exclusion of the drive form is tested against.
static char scratch[PATH_BUF];
// The lengths of drive and of drive and dir together, the first bytes of
// the path last split whole, and whether paths had drives then; frontLen
// is 0 when they may not be reused.
static int driveLen;
static int frontLen;
static bool frontHadDrives;

static void CopyName(char* dst, const char* src)
{
    size_t length = strnlen(src, NAME_BUF - 1);
    memcpy(dst, src, length);
    dst[length] = '\0';
}

// Splits path into drive, dir, body and ext.  The walker presents the
// entries of a directory one after another, so the drive and dir of the
// entry before are reused while the path begins with them: only the name
// is taken apart.  Returns 0, or -1 when a part had to be cut.
static int SplitEntryPath(const char* path)
{
    bool drives = PlatformHasDrives();
    if (frontLen >= 2 && frontHadDrives == drives &&
        (driveLen == 0 || strncmp(path, drive, static_cast<size_t>(driveLen)) == 0) &&
        strncmp(path + driveLen, dir, static_cast<size_t>(frontLen - driveLen)) == 0) {
        int result = SplitNameAfter(path, frontLen, body, ext);
        if (result <= 0) return result;
    }
    int result = SplitPath(path, drive, dir, body, ext);
    driveLen = static_cast<int>(strlen(drive));
    frontLen = result == 0 ? driveLen + static_cast<int>(strlen(dir)) : 0;
    frontHadDrives = drives;
    return result;
}

// Whether an exclusion name matches the entry; the first match decides.
static bool Excluded(const char* path)
{
    // Most runs name no exclusions: then no entry pays for finding its name.
    if (!settings.excludes) return false;
    const char* name = GetNamePart(path);
    unsigned flags = settings.posixMatch
                         ? MATCH_STYLE_POSIX | MATCH_PATHNAME | MATCH_PERIOD | MATCH_PATHPREFIX
                         : MATCH_STYLE_OS2 | MATCH_IGNORECASE | MATCH_PATHNAME | MATCH_PERIOD |
                               MATCH_PATHPREFIX;
    for (const NameNode* e = settings.excludes; e; e = e->next) {
        const char* pattern = e->name;
        const char* tested = name;
        if (PlatformHasDrives()) {
            // Absolute form "C:/..." against the full path; "C:pattern"
            // against the entry's drive and name.
            if (pattern[0] && pattern[1] && (pattern[2] == '/' || pattern[2] == '\\')) {
                tested = path;
            } else if (pattern[0] && pattern[1] == ':') {
                snprintf(scratch, sizeof scratch, "%c:%s", path[0], name);
                tested = scratch;
            }
        } else if (pattern[0] == '/') {
            tested = path;
        }
        if (MatchName(pattern, tested, flags) == 0) return true;
    }
    return false;
}

// Selection by attributes, the case-sensitive target pattern of -p and the
// exclusion names, tested in this order.
static bool Selected(const char* path, unsigned attr)
{
    unsigned required = static_cast<unsigned>(settings.attrRequired);
    unsigned excluded = static_cast<unsigned>(settings.attrExcluded);
    if (required && (attr & required) != required) return false;
    if (excluded && (attr & excluded)) return false;
    if (settings.posixMatch &&
        MatchName(runState.posixPattern, GetNamePart(path),
                  MATCH_STYLE_POSIX | MATCH_PATHNAME | MATCH_PERIOD) != 0) {
        return false;
    }
    return !Excluded(path);
}

// The entry's path with its name made of newBody and newExt, in newPath:
// the path's own drive and dir, which end in a separator (or are empty),
// then the two parts, since newExt is empty or begins with its '.'.
// Returns 0, or -1 when it would not fit.
static int JoinNewPath(const char* path)
{
    // A path split whole has frontLen bytes of drive and dir, and the case
    // rule keeps the lengths of the parts.
    size_t front = static_cast<size_t>(frontLen);
    if (front + bodyLen + extLen >= sizeof newPath) return -1;
    memcpy(newPath, path, front);
    memcpy(newPath + front, newBody, bodyLen);
    memcpy(newPath + front + bodyLen, newExt, extLen + 1);
    return 0;
}

// The real name by the case rule, then the rename.
static void ConvertRealName(const char* path, bool isDirectory, uint64_t inode)
{
    memcpy(newBody, body, bodyLen + 1);
    memcpy(newExt, ext, extLen + 1);
    int letteredParts = 0;
    capitalisedSoFar = true;
    // The body first: it can break the capitalised form for the extension.
    int convertedParts = ConvertCase(newBody, settings.bodyPart, &letteredParts);
    convertedParts += ConvertCase(newExt, settings.extPart, &letteredParts);
    if (!AcceptsConversion(letteredParts, convertedParts)) return;

    int result = JoinNewPath(path);
    // A check run refuses a new name that another entry of the directory
    // holds, as the rename of a real run would, and notes the names it
    // gives: a later entry may ask for the same one.
    if (result == 0 && settings.checkOnly) {
        if (NameHeldBySibling(newPath + frontLen, bodyLen + extLen)) {
            result = -1;
        } else {
            NoteNameTaken(newPath + frontLen);
        }
    }
    if (result == 0 && !settings.checkOnly) {
        result = JournalMove(path, newPath, isDirectory, inode);
        moveTried = true;
        if (result == 0 && isDirectory) {
            // Its contents are reached under the name it has now.
            snprintf(newName, sizeof newName, "%s%s", newBody, newExt);
            NoteEntryRenamed(newName);
        }
    }
    ReportRealNameResult(result, body, ext, isDirectory, newBody, newExt);
}

int ProcessEntry(const char* path, const TreeNode* node)
{
    // The empty target presents no entry: nothing to select.
    if (!node) return 0;

    // 1. Split; a name whose only '.' leads it is all extension.  A part
    // that had to be cut would rename the entry to a wrong name: refuse it.
    bool whole = SplitEntryPath(path) == 0;
    if (body[0] == '.' && !ext[0]) {
        CopyName(ext, body);
        body[0] = '\0';
    }
    bodyLen = strlen(body);
    extLen = strlen(ext);

    // 2. Per-target set-up at the first entry.  Paths without drives still
    // need it once for every target.
    if (!runState.targetFsName[0] && (drive[0] || !PlatformHasDrives())) {
        if (CheckFileSystem(path) < 0) return -1;
    }

    // 3. Selection, by the path as read: exclusions name entries as they
    // were when the run began, also below a directory renamed since.
    bool isDirectory = (node->attr & FILE_DIRECTORY) != 0;
    bool skipped = !whole || !Selected(PathAsRead(path), node->attr);

    // 4. Directory header, also for a skipped entry.
    bool files = (settings.kinds & 1) != 0;
    bool directories = (settings.kinds & 2) != 0;
    bool dirMatch = (node->walkFlags & NODE_DIRMATCH) != 0;
    if ((files && !isDirectory && (node->walkFlags & NODE_FIRST)) || (directories && dirMatch)) {
        runState.dirChangeCount = 0;
        if (settings.quietLevel != 0) PrintDirectoryHeader(drive, dir, body, ext, isDirectory);
    }

    // 5.-8. A selected entry of a chosen kind: long name, real name, and
    // the rename onto itself after an attribute write without a rename.
    moveTried = false;
    eaWriteTried = false;
    if (!skipped && ((files && !isDirectory) || (directories && dirMatch))) {
        int mode = settings.effectiveLongNameMode;
        if (mode & 6) ProcessLongName(path, drive, dir, body, ext, isDirectory, node->inode);
        if (mode & 1) ConvertRealName(path, isDirectory, node->inode);
        if (!settings.checkOnly && eaWriteTried && !moveTried) MovePath(path, path);
    }

    // 9. Directory count line.
    if (settings.quietLevel != 0 &&
        ((files && !isDirectory && (node->walkFlags & NODE_LAST)) || (directories && dirMatch))) {
        PrintCountLine(runState.dirChangeCount);
    }
    return 0;
}
