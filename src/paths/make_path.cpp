// Joining directory, name and extension into one path.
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

int MakePath(char* dst, int size, const char* dir, const char* name, const char* ext)
{
    if (size <= 0) return -1;
    dst[0] = 0;
    int used = 0;

    // The directory, closed by a separator.
    if (dir && dir[0]) {
        bool endsInSeparator = false;
        for (const char* p = dir; *p; p += PathCharLen(p)) endsInSeparator = IsSeparatorAt(p);
        if (Append(dst, size, &used, dir, static_cast<int>(strlen(dir))) < 0) return -1;
        if (!endsInSeparator && Append(dst, size, &used, "/", 1) < 0) return -1;
    }

    if (name && Append(dst, size, &used, name, static_cast<int>(strlen(name))) < 0) return -1;

    // The extension, with its '.' added when it has none.
    if (ext && ext[0]) {
        if (ext[0] != '.' && Append(dst, size, &used, ".", 1) < 0) return -1;
        if (Append(dst, size, &used, ext, static_cast<int>(strlen(ext))) < 0) return -1;
    }
    return 0;
}
