// Joining drive, directory, name and extension into one path.
#include <cstring>

#include "paths/path_scan.h"
#include "paths/paths.h"

// Appends len bytes of src to the *used bytes already in dst of size
// bytes.  Returns 0, or -1 when the text was cut.
static int Append(char* dst, int size, int* used, const char* src, int len)
{
    int result = CopyPathPart(dst + *used, size - *used, src, len);
    *used += static_cast<int>(strlen(dst + *used));
    return result;
}

int MakePath(char* dst, int size, const char* drive, const char* dir, const char* name,
             const char* ext)
{
    if (size <= 0) return -1;
    dst[0] = 0;
    int used = 0;

    // A drive where paths have drives: its letter and ':'.
    if (PlatformHasDrives() && drive && drive[0]) {
        const char prefix[2] = {drive[0], ':'};
        if (Append(dst, size, &used, prefix, 2) < 0) return -1;
    }

    // The directory, closed by a separator in its own style.
    if (dir && dir[0]) {
        bool endsInSeparator = false;
        bool hasBackslash = false;
        for (const char* p = dir; *p; p += PathCharLen(p)) {
            endsInSeparator = IsSeparatorAt(p);
            if (endsInSeparator && *p == '\\') hasBackslash = true;
        }
        if (Append(dst, size, &used, dir, static_cast<int>(strlen(dir))) < 0) return -1;
        if (!endsInSeparator && Append(dst, size, &used, hasBackslash ? "\\" : "/", 1) < 0) return -1;
    }

    if (name && Append(dst, size, &used, name, static_cast<int>(strlen(name))) < 0) return -1;

    // The extension, with its '.' added when it has none.
    if (ext && ext[0]) {
        if (ext[0] != '.' && Append(dst, size, &used, ".", 1) < 0) return -1;
        if (Append(dst, size, &used, ext, static_cast<int>(strlen(ext))) < 0) return -1;
    }
    return 0;
}
