// Reading journals: the list of a journal directory, and one journal read
// whole and parsed, with the outcome of every step.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "journal/journal.h"

std::vector<std::string> ListJournals(const char* dir)
{
    std::vector<std::string> names;
    DirSearch search;
    if (DirOpen(dir, &search) != 0) return names;
    DirEntry entry;
    while (DirNext(&search, &entry) == 0) {
        // Ten digits and ".journal": what the writer makes, nothing else.
        size_t length = strlen(entry.name);
        if (length == 18 && strcmp(entry.name + 10, ".journal") == 0 &&
            strspn(entry.name, "0123456789") == 10 && !(entry.attr & FILE_DIRECTORY))
            names.emplace_back(entry.name);
    }
    DirClose(&search);
    std::sort(names.begin(), names.end());
    return names;
}

int LatestJournal(char* path, int size)
{
    char dir[PATH_BUF];
    int result = JournalDir(dir, sizeof dir);
    if (result < 0) return result;
    std::vector<std::string> names = ListJournals(dir);
    if (names.empty()) return PERR_NOT_FOUND;
    int n = snprintf(path, static_cast<size_t>(size), "%s%s", dir, names.back().c_str());
    return n >= 0 && n < size ? 0 : PERR_NAME_TOO_LONG;
}

bool JournalEnded(int handle)
{
    int64_t size;
    char tail[5];
    if (JournalFileSize(handle, &size) != 0 || size < 5) return false;
    if (JournalFileReadAt(handle, size - 5, tail, 5) != 5) return false;
    return memcmp(tail, "\nend\n", 5) == 0;
}

int ReadJournal(int handle, JournalText* out)
{
    int64_t size;
    int result = JournalFileSize(handle, &size);
    if (result < 0) return result;
    out->text.assign(static_cast<size_t>(size) + 1, '\0');
    for (int64_t done = 0; done < size;) {
        long n = JournalFileReadAt(handle, done, out->text.data() + done,
                                   static_cast<size_t>(size - done));
        if (n < 0) return static_cast<int>(n);
        if (n == 0) {
            size = done;
            break;
        }
        done += n;
    }
    // A writer killed before it closed its journal left zero bytes after
    // its last record (no record holds one): they end the text.
    const void* zero = memchr(out->text.data(), '\0', static_cast<size_t>(size));
    if (zero) size = static_cast<const char*>(zero) - out->text.data();
    out->lines.clear();
    out->dirs.clear();
    out->state.clear();
    out->ended = false;
    out->endsInLineFeed = size == 0 || out->text[static_cast<size_t>(size) - 1] == '\n';

    const char* dir = "";
    char* text = out->text.data();
    for (size_t start = 0; start < static_cast<size_t>(size);) {
        char* end = static_cast<char*>(memchr(text + start, '\n', static_cast<size_t>(size) - start));
        // A line without its line feed was cut short by a full disk.
        if (!end) break;
        JournalLine line;
        if (ParseJournalLine(text + start, static_cast<size_t>(end - (text + start)), &line) == 0) {
            switch (line.kind) {
            case JOURNAL_DIR: dir = line.field[0]; break;
            case JOURNAL_MOVE:
            case JOURNAL_MOVE2:
            case JOURNAL_EA:
                out->lines.push_back(line);
                out->dirs.push_back(dir);
                break;
            case JOURNAL_OK:
            case JOURNAL_FAIL:
                // Sequence numbers count the steps of one journal from 1.
                if (line.seq < (uint64_t{1} << 32)) {
                    if (out->state.size() <= line.seq) out->state.resize(line.seq + 1, STEP_OPEN);
                    out->state[line.seq] = line.kind == JOURNAL_OK ? STEP_DONE : STEP_FAILED;
                }
                break;
            case JOURNAL_END: out->ended = true; break;
            default: break;
            }
            // A step recorded after an end mark reopens the journal.
            if (line.kind >= JOURNAL_MOVE && line.kind <= JOURNAL_EA) out->ended = false;
        }
        start = static_cast<size_t>(end - text) + 1;
    }
    return 0;
}
