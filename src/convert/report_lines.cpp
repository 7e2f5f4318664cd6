// Change and failure lines.  The old name and its padding fill at least 19
// columns after the leading space, so " => " lines up for names of up to 18
// characters; a longer name is followed by its '/' or one space alone.
#include "convert/report_lines.h"

#include <cstdio>
#include <cstring>

#include "run/settings.h"

int ColumnWidth(const char* body, const char* ext)
{
    size_t length = strlen(body) + strlen(ext);
    return length >= 18 ? 0 : 18 - static_cast<int>(length);
}

// A change line is put together in one buffer and written at once: a run
// converting a large tree writes one per entry, and formatting each through
// printf, or writing it piece by piece, cost more than the rest of the
// line's work.  The parts are names of at most NAME_MAX_LEN bytes, so a
// line fits; a part is still cut where it would not.
struct LineBuffer {
    char text[2048];
    size_t used = 0;
    void Put(const char* part, size_t length)
    {
        if (length > sizeof text - used) length = sizeof text - used;
        memcpy(text + used, part, length);
        used += length;
    }
    void Put(const char* part) { Put(part, strlen(part)); }
};

void PrintChangeLine(const char* label, const char* body, const char* ext, bool isDirectory,
                     const char* newBody, const char* newExt)
{
    if (settings.quietLevel < 2) return;
    // The padding: at most 18 columns, then the one space before " => "
    // that a file's name always gets.
    static const char spaces[] = "                   ";
    int w = ColumnWidth(body, ext);
    LineBuffer line;
    line.Put(" ");
    line.Put(label);
    line.Put(body);
    line.Put(ext);
    if (isDirectory) line.Put("/");
    line.Put(spaces, static_cast<size_t>(isDirectory ? w : w + 1));
    line.Put(" => ");
    line.Put(newBody);
    line.Put(newExt);
    line.Put(isDirectory ? "/\n" : "\n");
    fwrite(line.text, 1, line.used, stdout);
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

void ReportRealNameResult(int result, const char* body, const char* ext, bool isDirectory,
                          const char* newBody, const char* newExt)
{
    if (result == 0) {
        runState.changedCount++;
        runState.dirChangeCount++;
        PrintChangeLine("", body, ext, isDirectory, newBody, newExt);
    } else {
        settings.failedCount++;
        PrintFailureLine("", body, ext, isDirectory);
    }
}
