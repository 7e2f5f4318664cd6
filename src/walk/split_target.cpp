// Target resolution: a target is split into an existing directory, made
// absolute as the system spells it, and the mask for the names inside it.
// The process's current directory is never changed on the way.
#include <cstring>

#include "match/match.h"
#include "walk/walk.h"

// Offset of the last '/' of s (stepping over characters of several bytes),
// or -1 when it has none; '\' and ':' are ordinary bytes of a name.
static int LastSeparator(const char* s)
{
    int last = -1;
    for (int i = 0; s[i];) {
        const int len = StepLen(s + i);
        if (len == 1 && s[i] == '/') last = i;
        i += len;
    }
    return last;
}

// Whether x names an existing directory; a trailing separator that is not
// the root's does not count.  0, or the error of the attempt.
static int ResolveExisting(const char* x, char* out)
{
    char probe[PATH_BUF];
    size_t len = strlen(x);
    memcpy(probe, x, len + 1);
    if (len > 1 && probe[len - 1] == '/') probe[len - 1] = 0;
    return ResolveDir(probe, out, PATH_BUF);
}

int SplitTarget(const char* path, char* dirOut, char* maskOut)
{
    char x[PATH_BUF];
    const char* rest = path[0] ? path : ".";
    size_t restLen = strlen(rest);
    if (restLen > static_cast<size_t>(PATH_BUF - 1)) return PERR_NAME_TOO_LONG;
    memcpy(x, rest, restLen + 1);

    char mask[PATH_BUF];
    strcpy(mask, "*.*");
    char resolved[PATH_BUF];
    // A root keeps its separator: "/".
    int rc = ResolveExisting(x, resolved);
    if (rc != 0) {
        // Not a directory: its name part becomes the mask.
        int sep = LastSeparator(x);
        const char* name = x + sep + 1;
        if (sep < 0) {
            strcpy(mask, x);
            strcpy(x, ".");
        } else if (sep == 0) {
            if (name[0]) strcpy(mask, name);
            x[1] = 0;
        } else {
            if (name[0]) strcpy(mask, name);
            x[sep] = 0;
        }
        rc = ResolveDir(x, resolved, PATH_BUF);
        if (rc != 0) return rc;
    }
    // ".." names no entry that a mask could stand for.
    if (strcmp(mask, "..") == 0) return PERR_INVALID;
    if (dirOut) strcpy(dirOut, resolved);
    if (maskOut) strcpy(maskOut, mask);
    return 0;
}
