// The walk: one target is resolved, its tree read and sorted, and every
// entry presented depth-first, pre-order, to the callback, with its full
// path in the walker's path and its place in its list in walkFlags.
#include <cstdio>
#include <cstring>

#include "run/output.h"
#include "run/progress.h"
#include "match/match.h"
#include "paths/paths.h"
#include "walk/tree.h"

static void ReportFailure(const char* path, int err)
{
    ReportPathError(path, PlatformErrorText(err));
}

// Gives the presented entry newName in the tree, keeping the name it was
// read under.
static void RenamePresented(Walker& w, const char* newName)
{
    TreeNode* presented = w.presented;
    if (!presented || !newName || strchr(newName, '/')) return;
    // Only a directory's contents need the name it was read under.
    if (!w.presentedRenamed && presented->children) {
        size_t readLength = strnlen(presented->name, NAME_MAX_LEN);
        memcpy(w.readName, presented->name, readLength);
        w.readName[readLength] = 0;
        w.presentedRenamed = true;
    }
    size_t len = strnlen(newName, NAME_BUF);
    if (len > static_cast<size_t>(NAME_MAX_LEN)) return;
    // What the sort showed of the list's names, and the length noted for the
    // entry, no longer hold.
    if (w.place && w.place->self == presented) w.place->distinct = false;
    if (len <= strlen(presented->name)) {
        memmove(presented->name, newName, len + 1);
        return;
    }
    char* copy = ArenaCopyName(&w.renamedNames, newName, len);
    if (!copy) {
        ReportFailure(w.path, PERR_NO_MEMORY);
        return;
    }
    presented->name = copy;
}

void NoteEntryRenamed(Walker& w, const char* newName)
{
    RenamePresented(w, newName);
    w.presentedPathKept = false;
}

void NoteNameTaken(Walker& w, const char* newName)
{
    // A name no other entry of the list equals without case is asked for
    // by no look-up of a case form.
    if (w.place && w.place->self == w.presented && w.place->selfAlone) return;
    RenamePresented(w, newName);
    w.presentedPathKept = true;
}

// Places name at offset n of path (the walker's path or readPath), followed
// by a '/' when slash is set.  Returns the new length, or -1 when it would
// not fit.
static int PutName(char* path, int n, const char* name, bool slash)
{
    size_t len = strlen(name);
    if (static_cast<size_t>(n) + len + (slash ? 1 : 0) >= PATH_BUF) return -1;
    memcpy(path + n, name, len);
    if (slash) path[n + len++] = '/';
    path[n + len] = 0;
    return n + static_cast<int>(len);
}

const char* PathAsRead(const Walker& w, const char* path)
{
    return w.readLen >= 0 && path == w.path ? w.readPath : path;
}

// The length of readPath's directory part for the contents of a directory
// read as asRead at offset n of the walker's path, whose contents are
// walked under another name when diverges is set; -1 while that path still
// is the path as read, and -2 when the path does not fit.
static int ReadPathBelow(Walker& w, const char* asRead, int n, bool diverges)
{
    if (w.readLen < 0 && !diverges) return -1;
    int len = w.readLen;
    if (len < 0) {
        // Up to this entry the path as read is the one walked.
        memcpy(w.readPath, w.path, static_cast<size_t>(n));
        len = n;
    }
    len = PutName(w.readPath, len, asRead, true);
    return len < 0 ? -2 : len;
}

bool SortForWalk(Walker& w, TreeNode** list)
{
    if (!w.listingOrder) return SortTreeList(w.sort, list, &w.nextListDistinct);
    // A name beginning with '.' may be a temporary name that the walk puts
    // back under another name, which another entry may want: such a list
    // keeps the order of names.
    w.listed.clear();
    bool dotted = false;
    for (TreeNode* node = *list; node; node = node->next) {
        w.listed.push_back(node);
        dotted = dotted || node->name[0] == '.';
    }
    if (!SortTreeList(w.sort, list, &w.nextListDistinct)) return false;
    if (w.nextListDistinct && !dotted && !w.listed.empty()) {
        // No entry's new name can be another's: the order changes nothing
        // but the cost of the renames.
        for (size_t i = 0; i + 1 < w.listed.size(); i++) w.listed[i]->next = w.listed[i + 1];
        w.listed.back()->next = nullptr;
        *list = w.listed.front();
    }
    return true;
}

// Walks the contents of node, the directory just presented at offset n of
// the walker's path, after its callback, or hands them to an idle worker.
// Returns 0, or the first non-zero callback result.
static int WalkContents(Walker& w, TreeNode* node, int n)
{
    // The contents are reached through the directory's current name, and
    // selected by the path they were read under.
    const char* asRead = w.presentedRenamed ? w.readName : node->name;
    const char* walked = w.presentedPathKept ? asRead : node->name;
    int below = ReadPathBelow(w, asRead, n, walked != asRead);
    int len = PutName(w.path, n, walked, true);
    if (len < 0 || below == -2) {
        ReportFailure(w.path, PERR_NAME_TOO_LONG);
        return 0;
    }
    if (w.pool && HandOffContents(w, node, len, below)) return 0;
    bool sorting = w.sortingLists;
    if (sorting && !SortForWalk(w, &node->children)) w.sortingLists = false;
    int outerReadLen = w.readLen;
    w.readLen = below;
    int result = WalkList(w, node->children, 1, len);
    w.readLen = outerReadLen;
    w.sortingLists = sorting;
    return result;
}

int WalkList(Walker& w, TreeNode* list, int first, int n)
{
    // The list's place is current while its entries are presented, and the
    // enclosing list's again when it is done.
    ListPlace place = {};
    place.head = list;
    place.keyMap = w.sort ? NameKeyMap(w.sort) : nullptr;
    place.sorted = w.sortingLists;
    place.distinct = w.sortingLists && w.nextListDistinct;
    place.asciiFold = place.distinct && w.sort && NameKeyMapFoldsAsciiOnly(w.sort);
    w.nextListDistinct = false;
    ListPlace* outerPlace = w.place;
    w.place = &place;
    int result = 0;
    for (TreeNode* node = list; node && result == 0; node = node->next) {
        // Another worker of the target may have stopped it.
        if (w.shared && (result = w.shared->result.load(std::memory_order_relaxed)) != 0) break;
        // Paths read from disk always fit; a longer new name of a renamed
        // directory may make its contents' paths too long.
        int nameEnd = PutName(w.path, n, node->name, false);
        if (nameEnd < 0 || (w.readLen >= 0 && PutName(w.readPath, w.readLen, node->name, false) < 0)) {
            w.path[n] = 0;
            ReportFailure(w.path, PERR_NAME_TOO_LONG);
            continue;
        }
        bool isDir = (node->attr & FILE_DIRECTORY) != 0;
        uint16_t flags = 0;
        if (isDir && MatchName(w.mask, node->name, 0xE1) == 0) flags |= NODE_DIRMATCH;
        if (first) {
            flags |= NODE_FIRST;
            first = 0;
        }
        if (!node->next || (!isDir && (node->next->attr & FILE_DIRECTORY))) flags |= NODE_LAST;
        node->walkFlags = flags;

        w.presented = node;
        w.presentedRenamed = false;
        w.presentedPathKept = false;
        place.self = node;
        place.selfLength = static_cast<size_t>(nameEnd - n);
        place.selfAlone = false;
        result = w.callback(w.context, w.path, node);
        CountProgressStep();
        place.self = nullptr;
        w.presented = nullptr;
        if (result == 0 && node->children) result = WalkContents(w, node, n);
    }
    w.place = outerPlace;
    return result;
}

// Cuts walkPath at its last '/', keeping a root's: "/".
static void CutToParent(char* walkPath)
{
    char* slash = strrchr(walkPath, '/');
    if (!slash) return;
    if (slash == walkPath) slash++;
    *slash = 0;
}

static bool EndsWithSeparator(const char* path)
{
    size_t len = strlen(path);
    if (len == 0) return false;
    char c = path[len - 1];
    return c == '/';
}

// Steps 6 to 10 of a target: reads dir (named by the walker's path), below
// it too when recurse is set, sorts, walks and releases its tree.
static int WalkDirectory(Walker& w, WalkPool* pool, const char* dir, const char* mask, bool recurse)
{
    char* walkPath = w.path;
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
    int workers = WorkersForDir(pool, dir);
    SetProgressPhase(PROGRESS_READING);
    DirTree* tree = ReadTree(dir, mask, options, &rc, workers, w.links);
    SetProgressPhase(PROGRESS_RENAMING);
    if (!tree) {
        ReportFailure(walkPath, rc);
        return 0;
    }

    // 8.-10. Sorted, walked, released; each list is sorted as the walk
    // reaches it.
    ResetWalker(w);
    w.mask = mask;
    w.sort = BeginListSort("Fnest");
    w.sortingLists = SortForWalk(w, &tree->top);
    int pathLen = static_cast<int>(strlen(walkPath));
    int result;
    if (pool) {
        result = WalkOnPool(pool, w, &tree->top, pathLen, workers);
    } else {
        result = WalkList(w, tree->top, 1, pathLen);
        if (w.walkEnded) w.walkEnded(w.context);
    }
    EndListSort(w.sort);
    w.sort = nullptr;
    w.sortingLists = false;
    w.mask = nullptr;
    FreeTree(tree);
    ArenaRelease(&w.renamedNames);
    return result;
}

// A target that is a symbolic link to a directory names the link itself:
// resolving it would present, and rename, the directory it points to, or
// with -r everything below it, which lies outside what the user named.  The
// link is presented as an entry of the directory that holds it, which is
// read alone: with -r its mask would pick names in every directory below.
static int WalkLinkTarget(Walker& w, WalkPool* pool, const char* target)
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
    strcpy(w.path, dir);
    return WalkDirectory(w, pool, dir, mask, false);
}

int WalkTarget(Walker& w, const char* target, bool recursive, WalkPool* pool)
{
    char* walkPath = w.path;
    // 1. The empty target stands for nothing to expand.
    if (!target[0]) return w.callback(w.context, "", nullptr);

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
    if (namesDir && (!recursive || !slashed) && IsSymlink(target))
        return WalkLinkTarget(w, pool, target);

    // 5. A directory named without -r is itself the entry, in its parent.
    if (!recursive && namesDir) {
        const char* slash = strrchr(dir, '/');
        strcpy(mask, slash ? slash + 1 : "");
        CutToParent(walkPath);
        rc = SplitTarget(walkPath, dir, nullptr);
        if (rc != 0) {
            ReportFailure(walkPath, rc);
            return 0;
        }
        // The paths presented are those of the directory actually read.
        strcpy(walkPath, dir);
    }

    return WalkDirectory(w, pool, dir, mask, recursive);
}

void ResetWalker(Walker& w)
{
    ArenaRelease(&w.renamedNames);
    w.sortingLists = false;
    w.nextListDistinct = false;
    w.presented = nullptr;
    w.presentedRenamed = false;
    w.presentedPathKept = false;
    w.readLen = -1;
    w.place = nullptr;
}
