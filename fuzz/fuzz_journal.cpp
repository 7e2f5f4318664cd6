// Fuzz target for the journal reader: the input is a whole journal file,
// served from memory.  Checked for what the reader accepts: every step's
// names are single entries of their directory and every directory an
// absolute path without "." or "..", so that an undo acts nowhere else;
// and every record the writer writes back from it reads back the same;
// and reading only its opening records tells the same run.
// The reader gets no way to write: the file is opened read-only.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "journal/journal.h"

namespace {

const uint8_t* input;
size_t inputSize;

int OpenRead(const char*, int* handle)
{
    *handle = 3;
    return 0;
}
long ReadAt(int, int64_t offset, void* buf, size_t size)
{
    if (offset < 0 || static_cast<size_t>(offset) >= inputSize) return 0;
    size_t n = inputSize - static_cast<size_t>(offset) < size ? inputSize - static_cast<size_t>(offset) : size;
    memcpy(buf, input + offset, n);
    return static_cast<long>(n);
}
int Size(int, int64_t* size)
{
    *size = static_cast<int64_t>(inputSize);
    return 0;
}
int Close(int) { return 0; }

bool Single(const char* name) { return *name && !strchr(name, '/') && strcmp(name, ".") && strcmp(name, ".."); }

void CheckRoundTrip(const JournalLine& line, int version)
{
    if (version != JOURNAL_VERSION) return;
    std::string text(EncodedSize(line), '\0');
    text.resize(EncodeJournalLine(line, text.data()));
    JournalLine back;
    if (ParseJournalLine(text.data(), text.size() - 1, version, &back) != 0) abort();
    if (back.kind != line.kind || back.seq != line.seq || back.inode != line.inode ||
        back.isDirectory != line.isDirectory || back.fieldCount != line.fieldCount)
        abort();
    for (int i = 0; i < line.fieldCount; i++)
        if (back.length[i] != line.length[i] || memcmp(back.field[i], line.field[i], line.length[i]) != 0)
            abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static JournalFileOps ops = linuxJournalFileOps;
    ops.OpenRead = OpenRead;
    ops.ReadAt = ReadAt;
    ops.Size = Size;
    ops.Close = Close;
    ops.Append = nullptr;   // a write would crash the target
    journalFileOps = &ops;
    input = data;
    inputSize = size;
    int handle;
    JournalFileOpenRead("journal", &handle);
    JournalText text;
    if (ReadJournal(handle, &text, "/state/zarn/") != 0) return 0;
    for (size_t i = 0; i < text.lines.size(); i++) {
        const JournalLine& line = text.lines[i];
        const char* dir = text.dirs[i];
        size_t dirLength = strlen(dir);
        if (dir[0] != '/' || dir[dirLength - 1] != '/' || strstr(dir, "/../") || strstr(dir, "/./") ||
            strstr(dir, "//") || strncmp(dir, "/state/zarn/", 12) == 0)
            abort();
        int names = JournalNameFields(line);
        for (int f = 0; f < names; f++)
            if (!Single(line.field[f]) || strlen(line.field[f]) != line.length[f]) abort();
        if (line.seq != i + 1) abort();
        CheckRoundTrip(line, text.version);
    }
    // The opening records alone, which choose the journal an undo takes,
    // say what the whole journal says of its run.
    JournalText opening;
    if (ReadJournalOpening(handle, &opening) != 0) abort();
    if (opening.version != text.version || opening.redo != text.redo || !opening.undoOf != !text.undoOf ||
        (text.undoOf && strcmp(opening.undoOf, text.undoOf) != 0) || strcmp(opening.cwd, text.cwd) != 0 ||
        strcmp(opening.command, text.command) != 0 || opening.timeNs != text.timeNs)
        abort();
    return 0;
}
