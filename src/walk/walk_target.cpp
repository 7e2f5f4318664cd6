// The walk: one target is resolved, its tree read and sorted, and every
// entry presented depth-first, pre-order, to the callback, with its full
// path in walkPath and its place in its list in walkFlags.
#include <cstdio>
#include <cstring>

#include "run/error_exit.h"
#include "run/output.h"
#include "run/settings.h"
#include "match/match.h"
#include "paths/paths.h"
#include "walk/tree.h"

char walkPath[PATH_BUF];

// The node being presented, so that a callback that renamed it can say so.
static TreeNode* presented;
// Holds new names longer than the ones they replace, for one target's walk.
static Arena renamedNames;
// Whether the walk sorts each children list before walking it; off below a
// list that could not be sorted, whose lists below keep their order too.
static bool sortingLists;
// Whether the sort showed that the list about to be walked has no two names
// equal without case; WalkList takes it over.
static bool nextListDistinct;
// Below a directory renamed during the walk, the entries' paths as they
// were read, which selection goes by: readPath holds the directory part of
// the list being walked in its first readLen bytes.  readLen is -1 while no
// directory above has been renamed, and walkPath is that path.
static char readPath[PATH_BUF];
static int readLen = -1;
// The name the presented entry was read under, once it has been renamed,
// and whether its contents are still reached under that name (a check run
// only noted the new one).
static char readName[NAME_BUF];
static bool presentedRenamed;
static bool presentedPathKept;

static void ReportFailure(const char* path, int err)
{
    ReportPathError(path, PlatformErrorText(err));
}

// Gives the presented entry newName in the tree, keeping the name it was
// read under.
static void RenamePresented(const char* newName)
{
    if (!presented || !newName || strchr(newName, '/')) return;
    // Only a directory's contents need the name it was read under.
    if (!presentedRenamed && presented->children) {
        size_t readLength = strnlen(presented->name, NAME_MAX_LEN);
        memcpy(readName, presented->name, readLength);
        readName[readLength] = 0;
        presentedRenamed = true;
    }
    size_t len = strnlen(newName, NAME_BUF);
    if (len > static_cast<size_t>(NAME_MAX_LEN)) return;
    // What the sort showed of the list's names, and the length noted for the
    // entry, no longer hold.
    if (currentPlace && currentPlace->self == presented) currentPlace->distinct = false;
    if (len <= strlen(presented->name)) {
        memmove(presented->name, newName, len + 1);
        return;
    }
    char* copy = ArenaCopyName(&renamedNames, newName, len);
    if (!copy) {
        ReportFailure(walkPath, PERR_NO_MEMORY);
        return;
    }
    presented->name = copy;
}

void NoteEntryRenamed(const char* newName)
{
    RenamePresented(newName);
    presentedPathKept = false;
}

void NoteNameTaken(const char* newName)
{
    // A name no other entry of the list equals without case is asked for
    // by no look-up of a case form.
    if (currentPlace && currentPlace->self == presented && currentPlace->selfAlone) return;
    RenamePresented(newName);
    presentedPathKept = true;
}

// Places name at offset n of path (walkPath or readPath), followed by a '/'
// when slash is set.  Returns the new length, or -1 when it would not fit.
static int PutName(int n, const char* name, bool slash, char* path = walkPath)
{
    size_t len = strlen(name);
    if (static_cast<size_t>(n) + len + (slash ? 1 : 0) >= PATH_BUF) return -1;
    memcpy(path + n, name, len);
    if (slash) path[n + len++] = '/';
    path[n + len] = 0;
    return n + static_cast<int>(len);
}

const char* PathAsRead(const char* path)
{
    return readLen >= 0 && path == walkPath ? readPath : path;
}

// The length of readPath's directory part for the contents of a directory
// read as asRead at offset n of walkPath, whose contents are walked under
// another name when diverges is set; -1 while walkPath still is the path
// as read, and -2 when the path does not fit.
static int ReadPathBelow(const char* asRead, int n, bool diverges)
{
    if (readLen < 0 && !diverges) return -1;
    int len = readLen;
    if (len < 0) {
        // Up to this entry the path as read is the one walked.
        memcpy(readPath, walkPath, static_cast<size_t>(n));
        len = n;
    }
    len = PutName(len, asRead, true, readPath);
    return len < 0 ? -2 : len;
}

// Walks the contents of node, the directory just presented at offset n of
// walkPath, after its callback.  Returns 0, or the first negative callback
// result.
static int WalkContents(TreeNode* node, int n, const char* mask, EntryCallback callback)
{
    // The contents are reached through the directory's current name, and
    // selected by the path they were read under.
    const char* asRead = presentedRenamed ? readName : node->name;
    const char* walked = presentedPathKept ? asRead : node->name;
    int below = ReadPathBelow(asRead, n, walked != asRead);
    int len = PutName(n, walked, true);
    if (len < 0 || below == -2) {
        ReportFailure(walkPath, PERR_NAME_TOO_LONG);
        return 0;
    }
    bool sorting = sortingLists;
    if (sorting && !SortTreeList(&node->children, &nextListDistinct)) sortingLists = false;
    int outerReadLen = readLen;
    readLen = below;
    int result = WalkList(node->children, 1, len, mask, callback);
    readLen = outerReadLen;
    sortingLists = sorting;
    return result;
}

int WalkList(TreeNode* list, int first, int n, const char* mask, EntryCallback callback)
{
    // The list's place is current while its entries are presented, and the
    // enclosing list's again when it is done.
    ListPlace place = {};
    place.head = list;
    place.sorted = sortingLists;
    place.distinct = sortingLists && nextListDistinct;
    place.asciiFold = place.distinct && NameKeyMapFoldsAsciiOnly();
    nextListDistinct = false;
    ListPlace* outerPlace = currentPlace;
    currentPlace = &place;
    int result = 0;
    for (TreeNode* node = list; node && result >= 0; node = node->next) {
        // Paths read from disk always fit; a longer new name of a renamed
        // directory may make its contents' paths too long.
        int nameEnd = PutName(n, node->name, false);
        if (nameEnd < 0 ||
            (readLen >= 0 && PutName(readLen, node->name, false, readPath) < 0)) {
            walkPath[n] = 0;
            ReportFailure(walkPath, PERR_NAME_TOO_LONG);
            continue;
        }
        bool isDir = (node->attr & FILE_DIRECTORY) != 0;
        uint16_t flags = 0;
        if (isDir && MatchName(mask, node->name, 0xE1) == 0) flags |= NODE_DIRMATCH;
        if (first) {
            flags |= NODE_FIRST;
            first = 0;
        }
        if (!node->next || (!isDir && (node->next->attr & FILE_DIRECTORY))) flags |= NODE_LAST;
        node->walkFlags = flags;

        presented = node;
        presentedRenamed = false;
        presentedPathKept = false;
        place.self = node;
        place.selfLength = static_cast<size_t>(nameEnd - n);
        place.selfAlone = false;
        result = callback(walkPath, node);
        place.self = nullptr;
        presented = nullptr;
        if (result > 0) ErrorExitName(result, walkPath);
        if (result == 0 && node->children) result = WalkContents(node, n, mask, callback);
    }
    currentPlace = outerPlace;
    return result < 0 ? result : 0;
}

// Cuts walkPath at its last '/', keeping a root's: "/" or "C:/".
static void CutToParent()
{
    char* slash = strrchr(walkPath, '/');
    if (!slash) return;
    int rootEnd = PlatformHasDrives() && walkPath[0] && walkPath[1] == ':' ? 2 : 0;
    if (slash - walkPath <= rootEnd) slash++;
    *slash = 0;
}

static bool EndsWithSeparator(const char* path)
{
    size_t len = strlen(path);
    if (len == 0) return false;
    char c = path[len - 1];
    return c == '/' || (PlatformHasDrives() && c == ':');
}

// Steps 6 to 10 of a target: reads dir (named by walkPath), below it too
// when recurse is set, sorts, walks and releases its tree.
static int WalkDirectory(const char* dir, const char* mask, bool recurse, EntryCallback callback)
{
    int rc = 0;
    // 6.-7. The tree, read from the directory named by walkPath.
    if (!EndsWithSeparator(walkPath)) {
        size_t len = strlen(walkPath);
        if (len + 1 >= PATH_BUF) {
            ReportFailure(walkPath, PERR_NAME_TOO_LONG);
            return 0;
        }
        walkPath[len] = '/';
        walkPath[len + 1] = 0;
    }
    int options = READ_NODOTS | (recurse ? READ_RECURSE : 0);
    DirTree* tree = ReadTree(dir, mask, options, &rc);
    if (!tree) {
        ReportFailure(walkPath, rc);
        return 0;
    }

    // 8.-10. Sorted, walked, released; each list is sorted as the walk
    // reaches it.
    BeginListSort("Fnest");
    sortingLists = SortTreeList(&tree->top, &nextListDistinct);
    int result = WalkList(tree->top, 1, static_cast<int>(strlen(walkPath)), mask, callback);
    sortingLists = false;
    EndListSort();
    FreeTree(tree);
    ArenaRelease(&renamedNames);
    return result;
}

// A target that is a symbolic link to a directory names the link itself:
// resolving it would present, and rename, the directory it points to, or
// with -r everything below it, which lies outside what the user named.  The
// link is presented as an entry of the directory that holds it, which is
// read alone: with -r its mask would pick names in every directory below.
static int WalkLinkTarget(const char* target, EntryCallback callback)
{
    char parent[PATH_BUF];
    char mask[PATH_BUF];
    snprintf(parent, sizeof parent, "%s", target);
    size_t len = strlen(parent);
    while (len > 1 && parent[len - 1] == '/') parent[--len] = 0;
    char* name = const_cast<char*>(GetNamePart(parent));
    snprintf(mask, sizeof mask, "%s", name);
    *name = 0;
    char dir[PATH_BUF];
    int rc = SplitTarget(parent[0] ? parent : ".", dir, nullptr);
    if (rc != 0) {
        ReportFailure(target, rc);
        return 0;
    }
    strcpy(walkPath, dir);
    return WalkDirectory(dir, mask, false, callback);
}

int WalkTarget(const char* target, EntryCallback callback)
{
    // 1. The empty target stands for nothing to expand.
    if (!target[0]) return callback("", nullptr);

    // 2.-3. The target is resolved into its directory and its mask.
    if (strlen(target) >= PATH_BUF) {
        ReportFailure(target, PERR_NAME_TOO_LONG);
        return 0;
    }
    strcpy(walkPath, target);
    char dir[PATH_BUF];
    char mask[PATH_BUF];
    int rc = SplitTarget(walkPath, dir, mask);
    if (rc != 0) {
        ReportFailure(target, rc);
        return 0;
    }
    strcpy(walkPath, dir);

    // A link to a directory named as it is, with or without -r, is the link;
    // "LINK/" reaches below it with -r and "LINK/*" always, as the shell
    // would.  Without -r "LINK/" still names the link: the directory itself
    // would be the entry, and it lies wherever the link points.
    bool namesDir = strcmp(mask, "*.*") == 0 && GetNamePart(target)[0] != '*';
    bool slashed = target[strlen(target) - 1] == '/';
    if (namesDir && (!settings.recursive || !slashed) && IsSymlink(target))
        return WalkLinkTarget(target, callback);

    // 5. A directory named without -r is itself the entry, in its parent.
    if (!settings.recursive && namesDir) {
        const char* slash = strrchr(dir, '/');
        strcpy(mask, slash ? slash + 1 : "");
        CutToParent();
        rc = SplitTarget(walkPath, dir, nullptr);
        if (rc != 0) {
            ReportFailure(walkPath, rc);
            return 0;
        }
        // The paths presented are those of the directory actually read.
        strcpy(walkPath, dir);
    }

    return WalkDirectory(dir, mask, settings.recursive != 0, callback);
}

void ResetWalker()
{
    ResetFsKindCache();
    ArenaRelease(&renamedNames);
    EndListSort();
    sortingLists = false;
    nextListDistinct = false;
    presented = nullptr;
    presentedRenamed = false;
    presentedPathKept = false;
    readLen = -1;
    currentPlace = nullptr;
    walkPath[0] = 0;
}
