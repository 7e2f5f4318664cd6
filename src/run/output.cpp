// Standard output is buffered: checking the result of each write costs
// nothing, and a failure shows at the write that meets it (or at the
// flush), without a system call of its own.
#include "run/output.h"

#include <cstdio>

#include "platform/platform.h"
#include "run/error_exit.h"
#include "run/quote.h"
#include "run/settings.h"

void WriteOut(const char* text, size_t len)
{
    if (fwrite(text, 1, len, stdout) != len) WriteErrorExit(LastErrorKind());
}

void CheckOut(int result)
{
    if (result < 0) WriteErrorExit(LastErrorKind());
}

void FlushOut()
{
    if (fflush(stdout) != 0) WriteErrorExit(LastErrorKind());
}

void WriteErr(const char* text, size_t len)
{
    // Flushing only here keeps a run without failures at full speed.
    FlushOut();
    fwrite(text, 1, len, stderr);
}

void ReportNames(std::initializer_list<const char*> pieces)
{
    static OutLine line;
    line.used = 0;
    line.PutQuoted(runState.programName[0] ? runState.programName : "zarn");
    line.Put(": ");
    bool isName = false;
    for (const char* piece : pieces) {
        if (isName)
            line.PutQuoted(piece);
        else
            line.Put(piece);
        isName = !isName;
    }
    line.Put("\n");
    WriteErr(line.text, line.used);
}

void ReportPathError(const char* path, const char* text)
{
    static OutLine line;
    line.used = 0;
    line.PutQuoted(path);
    line.Put(": ");
    line.Put(text);
    line.Put("\n");
    WriteErr(line.text, line.used);
}
