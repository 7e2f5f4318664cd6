// Finding an entry of the list being presented by its exact name, so that
// a check run can tell which new names are already taken.
//
// The walk presents a sorted list in order: files first, then directories,
// each by name compared without case, and only then by plain bytes.  Names
// equal to the presented one's without case therefore sit together in each
// kind's part, and the presented entry only moves forward: a cursor per
// kind follows it, and a look-up reads just the names around the cursors,
// so a whole list costs one pass.  Any other name, or a list left unsorted,
// is looked for through the whole list.
//
// Most lists hold no two names equal without case, and the sort can tell
// (ListPlace::distinct): there a name equal to the presented one's without
// case is held by no other entry, and the look-up ends after comparing the
// two.
#include <cstring>

#include "walk/tree.h"

ListPlace* currentPlace;

static bool IsDirectory(const TreeNode* node) { return (node->attr & FILE_DIRECTORY) != 0; }

// The sort's map, for the look-ups of one walk.
static const unsigned char* keyMap;

// Compares two names as the walk's sort does before their plain bytes
// decide.  Returns a negative value, 0 or a positive value.
static inline int CompareWithoutCase(const char* a, const char* b)
{
    const unsigned char* pa = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* pb = reinterpret_cast<const unsigned char*>(b);
    for (;; pa++, pb++) {
        unsigned char ca = keyMap[*pa], cb = keyMap[*pb];
        if (ca != cb) return ca < cb ? -1 : 1;
        if (*pa == 0 || *pb == 0) return 0;
    }
}

// Whether a and b are equal without case.  Most bytes of a case form are
// its entry's own bytes, and those need no look-up in the map.
static inline bool SameWithoutCase(const char* a, const char* b)
{
    const unsigned char* pa = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* pb = reinterpret_cast<const unsigned char*>(b);
    for (;; pa++, pb++) {
        unsigned char ca = *pa, cb = *pb;
        if (ca == cb) {
            if (ca == 0) return true;
        } else if (ca == 0 || cb == 0 || keyMap[ca] != keyMap[cb]) {
            return false;
        }
    }
}

// Moves *cursor past the nodes of its kind whose names come before name
// without case, then looks among those equal to it without case for one
// other than self named exactly name; *alone is cleared when there is any
// such other node.  Self, equal to name without case, needs no comparison:
// in most lists it is the whole run.
static bool HeldInRun(TreeNode** cursor, bool directories, const TreeNode* self, const char* name,
                      bool* alone)
{
    TreeNode* node = *cursor;
    while (node && node != self && IsDirectory(node) == directories &&
           CompareWithoutCase(node->name, name) < 0)
        node = node->next;
    *cursor = node;
    for (; node && IsDirectory(node) == directories; node = node->next) {
        if (node == self) continue;
        if (CompareWithoutCase(node->name, name) != 0) break;
        *alone = false;
        if (strcmp(node->name, name) == 0) return true;
    }
    return false;
}

bool NameHeldBySibling(const char* name)
{
    ListPlace* place = currentPlace;
    if (!place || !place->self) return false;
    const TreeNode* self = place->self;
    keyMap = NameKeyMap();
    if (place->distinct) {
        if (SameWithoutCase(self->name, name)) {
            place->selfAlone = true;
            return false;
        }
        // The entry may be given this name, and then the list may hold two
        // names equal without case: from here on the look-ups read the
        // names themselves.
        place->distinct = false;
    }
    if (!place->sorted || CompareWithoutCase(self->name, name) != 0) {
        for (const TreeNode* node = place->head; node; node = node->next) {
            if (node != self && strcmp(node->name, name) == 0) return true;
        }
        return false;
    }
    bool selfIsDirectory = IsDirectory(self);
    if (!place->started || place->dirsPhase != selfIsDirectory) {
        // The files are presented first, then the directories: each part
        // starts both cursors anew.
        place->started = true;
        place->dirsPhase = selfIsDirectory;
        place->fileCursor = place->head;
        TreeNode* node = place->head;
        while (node && !IsDirectory(node)) node = node->next;
        place->dirCursor = node;
    }
    bool alone = true;
    bool held = HeldInRun(&place->fileCursor, false, self, name, &alone) ||
                HeldInRun(&place->dirCursor, true, self, name, &alone);
    place->selfAlone = alone;
    return held;
}
