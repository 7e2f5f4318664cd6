// Change and failure lines.  The old name and its padding fill at least 19
// columns after the leading space, so " => " lines up for names of up to 18
// characters; a longer name is followed by its '/' or one space alone.
#include "convert/report_lines.h"

#include <cstdio>
#include <cstring>

#include "front/settings.h"

int ColumnWidth(const char* body, const char* ext)
{
    size_t length = strlen(body) + strlen(ext);
    return length >= 18 ? 0 : 18 - static_cast<int>(length);
}

void PrintChangeLine(const char* label, const char* body, const char* ext, bool isDirectory,
                     const char* newBody, const char* newExt)
{
    if (settings.quietLevel < 2) return;
    int w = ColumnWidth(body, ext);
    if (isDirectory) {
        printf(" %s%s%s/%*s => %s%s/\n", label, body, ext, w, "", newBody, newExt);
    } else {
        printf(" %s%s%s%*s => %s%s\n", label, body, ext, w + 1, "", newBody, newExt);
    }
}

void PrintFailureLine(const char* label, const char* body, const char* ext, bool isDirectory)
{
    if (settings.quietLevel < 2) return;
    int w = ColumnWidth(body, ext);
    if (isDirectory) {
        fprintf(stderr, " %s%s%s/%*s => (Unable to change!)\n", label, body, ext, w, "");
    } else {
        fprintf(stderr, " %s%s%s%*s => (Unable to change!)\n", label, body, ext, w + 1, "");
    }
}
