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

static void ReportFailure(const char* path, int err)
{
    ReportPathError(path, PlatformErrorText(err));
}

void NoteEntryRenamed(const char* newName)
{
    if (!presented || !newName || strchr(newName, '/')) return;
    size_t len = strnlen(newName, NAME_BUF);
    if (len > static_cast<size_t>(NAME_MAX_LEN)) return;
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

// Places name at offset n of walkPath, followed by a '/' when slash is
// set.  Returns the new length, or -1 when the path would not fit.
static int PutName(int n, const char* name, bool slash)
{
    size_t len = strlen(name);
    if (static_cast<size_t>(n) + len + (slash ? 1 : 0) >= PATH_BUF) return -1;
    memcpy(walkPath + n, name, len);
    if (slash) walkPath[n + len++] = '/';
    walkPath[n + len] = 0;
    return n + static_cast<int>(len);
}

int WalkList(TreeNode* list, int first, int n, const char* mask, EntryCallback callback)
{
    for (TreeNode* node = list; node; node = node->next) {
        // Paths read from disk always fit; a longer new name of a renamed
        // directory may make its contents' paths too long.
        if (PutName(n, node->name, false) < 0) {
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
        int result = callback(walkPath, node);
        presented = nullptr;
        if (result > 0) ErrorExitName(result, walkPath);
        if (result < 0) return result;

        if (node->children) {
            // The contents are reached through the directory's current name.
            int len = PutName(n, node->name, true);
            if (len < 0) {
                ReportFailure(walkPath, PERR_NAME_TOO_LONG);
                continue;
            }
            bool sorting = sortingLists;
            if (sorting && !SortTreeList(&node->children)) sortingLists = false;
            result = WalkList(node->children, 1, len, mask, callback);
            sortingLists = sorting;
            if (result < 0) return result;
        }
    }
    return 0;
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

// Steps 6 to 10 of a target: reads dir (named by walkPath), sorts, walks
// and releases its tree.
static int WalkDirectory(const char* dir, const char* mask, EntryCallback callback)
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
    int options = READ_NODOTS | (settings.recursive ? READ_RECURSE : 0);
    DirTree* tree = ReadTree(dir, mask, options, &rc);
    if (!tree) {
        ReportFailure(walkPath, rc);
        return 0;
    }

    // 8.-10. Sorted, walked, released; each list is sorted as the walk
    // reaches it.
    BeginListSort("Fnest");
    sortingLists = SortTreeList(&tree->top);
    int result = WalkList(tree->top, 1, static_cast<int>(strlen(walkPath)), mask, callback);
    sortingLists = false;
    EndListSort();
    FreeTree(tree);
    ArenaRelease(&renamedNames);
    return result;
}

// A target that is a symbolic link to a directory names the link itself:
// resolving it would present, and rename, the directory it points to, which
// lies outside what the user named.  The link is presented as an entry of
// the directory that holds it.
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
    return WalkDirectory(dir, mask, callback);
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

    // 5. A directory named without -r is itself the entry, in its parent.
    if (!settings.recursive && strcmp(mask, "*.*") == 0 && GetNamePart(target)[0] != '*') {
        if (IsSymlink(target)) return WalkLinkTarget(target, callback);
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

    return WalkDirectory(dir, mask, callback);
}

void ResetWalker()
{
    ResetFsKindCache();
    ArenaRelease(&renamedNames);
    EndListSort();
    sortingLists = false;
    presented = nullptr;
    walkPath[0] = 0;
}
