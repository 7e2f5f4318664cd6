// Target resolution: a target is split into an existing directory, made
// absolute as the system spells it, and the mask for the names inside it.
// The process's current directory is never changed on the way.
#include <cstring>

#include "match/match.h"
#include "walk/walk.h"

// '/' separates; '\' and ':' only where paths have drives, since on Linux
// they are ordinary bytes of a name.
static bool IsSeparator(char c, bool drives)
{
    return c == '/' || (drives && (c == '\\' || c == ':'));
}

// Offset of the last separator of s (stepping over characters of several
// bytes), or -1 when it has none.
static int LastSeparator(const char* s, bool drives)
{
    int last = -1;
    for (int i = 0; s[i];) {
        const int len = StepLen(s + i);
        if (len == 1 && IsSeparator(s[i], drives)) last = i;
        i += len;
    }
    return last;
}

// Whether x names an existing directory; a trailing separator that is not
// the root's does not count.  0, or the error of the attempt.
static int ResolveExisting(const char* x, int rootLen, char* out)
{
    char probe[PATH_BUF];
    size_t len = strlen(x);
    memcpy(probe, x, len + 1);
    if (static_cast<int>(len) > rootLen + 1 &&
        (probe[len - 1] == '/' || (PlatformHasDrives() && probe[len - 1] == '\\'))) {
        probe[len - 1] = 0;
    }
    return ResolveDir(probe, out, PATH_BUF);
}

int SplitTarget(const char* path, char* dirOut, char* maskOut)
{
    bool drives = PlatformHasDrives();
    char x[PATH_BUF];
    int restAt = 0;   // where the part after the drive begins in x
    const char* rest = path;

    // 1.-3. The drive (where paths have one), and X as drive, ':' and rest.
    if (drives) {
        char letter;
        if (((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':') {
            letter = static_cast<char>(path[0] & ~0x20);
            rest = path + 2;
        } else {
            letter = static_cast<char>(QueryCurrentDrive());
        }
        x[0] = letter;
        x[1] = ':';
        restAt = 2;
    }
    if (!rest[0]) rest = ".";
    size_t restLen = strlen(rest);
    if (restLen > static_cast<size_t>(PATH_BUF - 1 - restAt)) return PERR_NAME_TOO_LONG;
    memcpy(x + restAt, rest, restLen + 1);

    char mask[PATH_BUF];
    strcpy(mask, "*.*");
    char resolved[PATH_BUF];
    // A root keeps its separator: "/" or "C:/".
    int rc = ResolveExisting(x, restAt, resolved);
    if (rc != 0) {
        // 4. Not a directory: its name part becomes the mask.
        int sep = LastSeparator(x + restAt, drives);
        const char* name = x + restAt + sep + 1;
        if (sep < 0) {
            strcpy(mask, x + restAt);
            strcpy(x + restAt, ".");
        } else if (sep == 0) {
            if (name[0]) strcpy(mask, name);
            x[restAt + 1] = 0;
        } else {
            if (name[0]) strcpy(mask, name);
            x[restAt + sep] = 0;
        }
        rc = ResolveDir(x, resolved, PATH_BUF);
        if (rc != 0) return rc;
    }
    // 5. ".." names no entry that a mask could stand for.
    if (strcmp(mask, "..") == 0) return PERR_INVALID;
    if (dirOut) strcpy(dirOut, resolved);
    if (maskOut) strcpy(maskOut, mask);
    return 0;
}
