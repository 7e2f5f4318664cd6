// The absolute form of a path, built level by level.
//
// The result grows in dst: one "/level" per level.  '..' takes back the last level;
// where none is left it stays as a level of its own that no later '..'
// removes.  A level that does not fit in dst is only counted, because a
// later '..' may still take it back; the path fails only when such a level
// is left at the end.
#include <cstring>

#include "paths/path_scan.h"
#include "paths/paths.h"

struct AbsPath {
    char* dst;
    int size;
    int used;       // bytes in dst
    int floor;      // levels before this offset are never taken back
    int unplaced;   // levels after dst's content that did not fit
    int loneLead;   // offset of a lead byte that ends a level in dst, or -1
};

static bool Put(AbsPath* path, const char* text, int len)
{
    if (path->used + len >= path->size) return false;
    memcpy(path->dst + path->used, text, static_cast<size_t>(len));
    path->used += len;
    path->dst[path->used] = 0;
    return true;
}

// Removes the last level after the floor; false when there is none.
static bool TakeBackLevel(AbsPath* path)
{
    if (path->used <= path->floor) return false;
    int last = path->floor;
    for (int i = path->floor; i < path->used;) {
        if (path->dst[i] == '/') last = i;
        // A lead byte that ended its text is a character of its own: the
        // '/' placed after it is no second byte of it.
        i += i == path->loneLead ? 1 : PathCharLen(path->dst + i);
    }
    path->used = last;
    path->dst[last] = 0;
    if (path->loneLead >= last) path->loneLead = -1;
    return true;
}

// Applies one level of len bytes; loneLead tells that its last byte is a
// lead byte that ended the text it came from.  Returns 0, or -1 when a '..'
// that must stay does not fit.
static int AddLevel(AbsPath* path, const char* level, int len, bool loneLead)
{
    // '.' is dropped.
    if (len == 1 && level[0] == '.') return 0;
    // '..' removes the last level built so far, or stays where none is left.
    if (len == 2 && level[0] == '.' && level[1] == '.') {
        if (path->unplaced > 0) {
            path->unplaced--;
            return 0;
        }
        if (TakeBackLevel(path)) return 0;
        if (!Put(path, "/..", 3)) return -1;
        path->floor = path->used;
        return 0;
    }
    // Any other level is appended after '/'.
    if (path->unplaced > 0 || path->used + 1 + len >= path->size) {
        path->unplaced++;
        return 0;
    }
    Put(path, "/", 1);
    Put(path, level, len);
    // Only the last level of a text can end so, and only the current
    // directory's is followed by more levels.
    if (loneLead) path->loneLead = path->used - 1;
    return 0;
}

// Applies every level of text, whose separators are '/'.
static int AddLevels(AbsPath* path, const char* text)
{
    const char* p = text;
    while (*p) {
        if (IsSeparatorAt(p)) {
            p++;
            continue;
        }
        const char* start = p;
        const char* lastChar = p;
        while (*p && !IsSeparatorAt(p)) {
            lastChar = p;
            p += PathCharLen(p);
        }
        bool loneLead = p - lastChar == 1 && IsLeadByte(static_cast<unsigned char>(*lastChar));
        if (AddLevel(path, start, static_cast<int>(p - start), loneLead) < 0) return -1;
    }
    return 0;
}

static bool EndsInSeparator(const char* text)
{
    bool ends = false;
    for (const char* p = text; *p; p += PathCharLen(p)) ends = IsSeparatorAt(p);
    return ends;
}

static int BuildAbsolutePath(AbsPath* path, const char* src)
{
    const char* rest = src;
    const int root = path->used;

    // A relative path goes on from the current directory.
    if (!IsSeparatorAt(src)) {
        char cwd[PATH_BUF];
        if (QueryCurrentDir(cwd, PATH_BUF) != 0) return -1;
        if (AddLevels(path, cwd) < 0) return -1;
    }
    if (AddLevels(path, rest) < 0) return -1;
    if (path->unplaced > 0) return -1;

    // The root alone is "/"; a trailing separator of src gives one in dst.
    if (path->used == root && !Put(path, "/", 1)) return -1;
    if (EndsInSeparator(rest) && path->dst[path->used - 1] != '/' && !Put(path, "/", 1)) return -1;
    return 0;
}

int MakeAbsolutePath(char* dst, const char* src, int size)
{
    if (size <= 0) return -1;
    dst[0] = 0;
    AbsPath path = {dst, size, 0, 0, 0, -1};
    if (BuildAbsolutePath(&path, src) == 0) return 0;
    dst[0] = 0;
    return -1;
}
