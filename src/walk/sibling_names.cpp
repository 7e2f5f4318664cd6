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
#include <cstdint>
#include <cstring>

#include "walk/tree.h"

static bool IsDirectory(const TreeNode* node) { return (node->attr & FILE_DIRECTORY) != 0; }

// Compares two names as the walk's sort does before their plain bytes
// decide.  Returns a negative value, 0 or a positive value.
static inline int CompareWithoutCase(const unsigned char* keyMap, const char* a, const char* b)
{
    const unsigned char* pa = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* pb = reinterpret_cast<const unsigned char*>(b);
    for (;; pa++, pb++) {
        unsigned char ca = keyMap[*pa], cb = keyMap[*pb];
        if (ca != cb) return ca < cb ? -1 : 1;
        if (*pa == 0 || *pb == 0) return 0;
    }
}

// Eight bytes of a name from p on.
static inline uint64_t EightBytes(const char* p)
{
    uint64_t bytes;
    memcpy(&bytes, p, sizeof bytes);
    return bytes;
}

// Whether eight bytes b are eight bytes a with only the case of letters
// a-z changed: every byte that differs may differ only in 0x20, and only
// where a holds a letter.  A byte below 0x80 with 0x20 set is a letter when
// adding 0x1F sets its top bit and adding 0x05 does not.
static inline bool SameAsciiLetters(uint64_t a, uint64_t b)
{
    const uint64_t ones = 0x0101010101010101u, tops = ones * 0x80;
    uint64_t low = (a | ones * 0x20) & ~tops;
    uint64_t letters = (low + ones * (0x80 - 'a')) & ~(low + ones * (0x80 - 'z' - 1)) & ~a & tops;
    return ((a ^ b) & ~(letters >> 2)) == 0;
}

// Whether a and b, both of len bytes, are equal without case when the map
// only makes a-z upper case (and so keeps the lengths of such names): eight
// bytes at a time, the last eight overlapping the ones before, and a short
// name byte by byte.
static bool SameAsciiFolded(const char* a, const char* b, size_t len)
{
    if (len < 8) {
        for (size_t at = 0; at < len; at++) {
            unsigned char ca = static_cast<unsigned char>(a[at]), cb = static_cast<unsigned char>(b[at]);
            if (ca != cb && ((ca ^ cb) != 0x20 || (ca | 0x20) < 'a' || (ca | 0x20) > 'z')) return false;
        }
        return true;
    }
    for (size_t at = 0; at + 8 < len; at += 8) {
        if (!SameAsciiLetters(EightBytes(a + at), EightBytes(b + at))) return false;
    }
    return SameAsciiLetters(EightBytes(a + len - 8), EightBytes(b + len - 8));
}

// Whether a and b are equal without case through the map.  Most bytes of a
// case form are its entry's own bytes, and those need no look-up in it.
static bool SameThroughMap(const unsigned char* keyMap, const char* a, const char* b)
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
static bool HeldInRun(const unsigned char* keyMap, TreeNode** cursor, bool directories,
                      const TreeNode* self, const char* name, bool* alone)
{
    TreeNode* node = *cursor;
    while (node && node != self && IsDirectory(node) == directories &&
           CompareWithoutCase(keyMap, node->name, name) < 0)
        node = node->next;
    *cursor = node;
    for (; node && IsDirectory(node) == directories; node = node->next) {
        if (node == self) continue;
        if (CompareWithoutCase(keyMap, node->name, name) != 0) break;
        *alone = false;
        if (strcmp(node->name, name) == 0) return true;
    }
    return false;
}

// The look-up in a list that may hold names equal without case, or of a
// name not equal to its entry's without case.
static bool __attribute__((noinline)) HeldInList(ListPlace* place, const char* name)
{
    const TreeNode* self = place->self;
    if (!place->sorted || CompareWithoutCase(place->keyMap, self->name, name) != 0) {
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
    bool held = HeldInRun(place->keyMap, &place->fileCursor, false, self, name, &alone) ||
                HeldInRun(place->keyMap, &place->dirCursor, true, self, name, &alone);
    place->selfAlone = alone;
    return held;
}

// Everything but a case form of the entry's name in a list of names that
// differ without case and compare as NameKeyMapFoldsAsciiOnly says.
static bool __attribute__((noinline)) LookUp(ListPlace* place, const char* name)
{
    if (!place || !place->self) return false;
    if (place->distinct) {
        if (!place->asciiFold && SameThroughMap(place->keyMap, place->self->name, name)) {
            place->selfAlone = true;
            return false;
        }
        // The entry may be given this name, and then the list may hold two
        // names equal without case: from here on the look-ups read the
        // names themselves.
        place->distinct = false;
    }
    return HeldInList(place, name);
}

bool NameHeldBySibling(Walker& walker, const char* name, size_t length)
{
    // The common case first, with nothing to call.
    ListPlace* place = walker.place;
    if (place && place->self && place->distinct && place->asciiFold && length == place->selfLength &&
        SameAsciiFolded(place->self->name, name, length)) {
        place->selfAlone = true;
        return false;
    }
    return LookUp(place, name);
}
