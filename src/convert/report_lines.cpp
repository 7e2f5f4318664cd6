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

// Builds a change line piece by piece: a run converting a large tree writes
// one per entry, and formatting each through printf cost more than the
// rest of the line's work.  Returns false when the line would not fit.
static bool PutChangeLine(const char* label, const char* body, const char* ext, bool isDirectory,
                          const char* newBody, const char* newExt, int pad)
{
    char line[2048];
    const char* parts[] = {label, body, ext, newBody, newExt};
    size_t lengths[5];
    size_t total = 1 + static_cast<size_t>(pad) + 4 + 2 * (isDirectory ? 1 : 0) + 1;
    for (int i = 0; i < 5; i++) total += lengths[i] = strlen(parts[i]);
    if (total > sizeof line) return false;
    char* p = line;
    auto put = [&p](const char* text, size_t length) {
        memcpy(p, text, length);
        p += length;
    };
    *p++ = ' ';
    for (int i = 0; i < 3; i++) put(parts[i], lengths[i]);
    if (isDirectory) *p++ = '/';
    memset(p, ' ', static_cast<size_t>(pad));
    p += pad;
    put(" => ", 4);
    put(parts[3], lengths[3]);
    put(parts[4], lengths[4]);
    if (isDirectory) *p++ = '/';
    *p++ = '\n';
    fwrite(line, 1, static_cast<size_t>(p - line), stdout);
    return true;
}

void PrintChangeLine(const char* label, const char* body, const char* ext, bool isDirectory,
                     const char* newBody, const char* newExt)
{
    if (settings.quietLevel < 2) return;
    int w = ColumnWidth(body, ext);
    if (PutChangeLine(label, body, ext, isDirectory, newBody, newExt, isDirectory ? w : w + 1)) return;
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
