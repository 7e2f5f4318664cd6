// Reading journals: the list of a journal directory, and one journal read
// whole and checked, with the outcome of every step.  A journal may be
// any file the user names, so the reader takes only what the writer makes
// and acts on nothing before the whole file has been read.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "journal/journal.h"

int ListJournals(const char* dir, std::vector<std::string>* names)
{
    names->clear();
    DirSearch search;
    int result = DirOpen(dir, &search);
    if (result != 0) return result;
    DirEntry entry;
    while ((result = DirNext(&search, &entry)) == 0) {
        // Ten digits and ".journal": what the writer makes, nothing else.
        size_t length = strlen(entry.name);
        if (length == 18 && strcmp(entry.name + 10, ".journal") == 0 &&
            strspn(entry.name, "0123456789") == 10 && !(entry.attr & FILE_DIRECTORY))
            names->emplace_back(entry.name);
    }
    DirClose(&search);
    // A listing broken off would hide the journals after the break.
    if (result < 0) {
        names->clear();
        return result;
    }
    std::sort(names->begin(), names->end());
    return 0;
}

namespace {

// Whether the file open as handle holds nothing but zero bytes, or nothing.
bool BlankAt(int handle)
{
    char first = '\0';
    long n = JournalFileReadAt(handle, 0, &first, 1);
    return n == 0 || (n == 1 && first == '\0');
}

}  // namespace

bool JournalBlank(const char* path)
{
    int handle;
    if (JournalFileOpenRead(path, &handle) != 0) return false;
    bool blank = BlankAt(handle);
    JournalFileClose(handle);
    return blank;
}

int LatestJournal(char* path, int size)
{
    path[0] = '\0';
    char dir[PATH_BUF];
    int result = JournalDir(dir, sizeof dir);
    if (result < 0) return result;
    std::vector<std::string> names;
    result = ListJournals(dir, &names);
    if (result < 0 && result != PERR_NOT_FOUND) {
        snprintf(path, static_cast<size_t>(size), "%s", dir);
        return result;
    }
    // A blank journal is a run killed before its first record: no run to
    // undo; nor is a FIFO or the like that took a journal's name.  One that
    // cannot be read is taken, for the undo to say why.
    while (!names.empty()) {
        int n = snprintf(path, static_cast<size_t>(size), "%s%s", dir, names.back().c_str());
        if (n < 0 || n >= size) {
            path[0] = '\0';
            return PERR_NAME_TOO_LONG;
        }
        int handle;
        int opened = JournalFileOpenRead(path, &handle);
        if (opened == 0) {
            bool blank = BlankAt(handle);
            JournalFileClose(handle);
            if (!blank) return 0;
        } else if (opened != PERR_NOT_REGULAR && opened != PERR_IS_DIR) {
            return 0;
        }
        names.pop_back();
    }
    return PERR_NOT_FOUND;
}

namespace {

// The last bytes of the journal open as handle, up to 11 (the longest mark
// with the line feeds around it); their count, or -1.
int64_t Tail(int handle, char* tail)
{
    int64_t size;
    if (JournalFileSize(handle, &size) != 0 || size < 5) return -1;
    int64_t n = size < 11 ? size : 11;
    return JournalFileReadAt(handle, size - n, tail, static_cast<size_t>(n)) == n ? n : -1;
}

}  // namespace

bool JournalSettled(int handle)
{
    char tail[11];
    int64_t n = Tail(handle, tail);
    return (n >= 5 && memcmp(tail + n - 5, "\nend\n", 5) == 0) ||
           (n == 11 && memcmp(tail, "\nrecovered\n", 11) == 0);
}

bool JournalEnded(int handle)
{
    char tail[11];
    int64_t n = Tail(handle, tail);
    return n >= 5 && memcmp(tail + n - 5, "\nend\n", 5) == 0;
}

namespace {

// More than the first line of any journal: its header names the process,
// the time and the release.
constexpr int64_t HEAD_BYTES = 4096;

// Whether the file open as handle begins with a journal's header line:
// a large file that does not is refused before it is read whole.
bool OpensAsJournal(int handle)
{
    char head[HEAD_BYTES + 1];
    long n = JournalFileReadAt(handle, 0, head, HEAD_BYTES);
    if (n <= 0) return false;
    head[n] = '\0';
    size_t length = strcspn(head, "\n");
    if (static_cast<long>(length) >= n || head[length] != '\n') return false;
    JournalLine line;
    return ParseJournalLine(head, length, 0, &line) == 0 && line.kind == JOURNAL_HEADER;
}

// Reads the whole file into out->text and returns the length of its text:
// up to the first zero byte, which must be followed by zero bytes only
// (what a killed writer leaves of its grown file), -2 when it is not, -3
// when a file larger than a header does not begin with one; -1
// with *error set when the file cannot be read or is larger than
// JOURNAL_MAX_BYTES.
long ReadWhole(int handle, JournalText* out, int* error)
{
    int64_t size;
    *error = JournalFileSize(handle, &size);
    if (*error < 0) return -1;
    // Checked before the text is allocated: the file may be anything the
    // user names.
    if (size > JOURNAL_MAX_BYTES || size >= LONG_MAX) {
        *error = PERR_TOO_LARGE;
        return -1;
    }
    if (size > HEAD_BYTES && !OpensAsJournal(handle)) return -3;
    out->text.assign(static_cast<size_t>(size) + 1, '\0');
    for (int64_t done = 0; done < size;) {
        long n = JournalFileReadAt(handle, done, out->text.data() + done, static_cast<size_t>(size - done));
        if (n < 0) {
            *error = static_cast<int>(n);
            return -1;
        }
        if (n == 0) {
            size = done;
            break;
        }
        done += n;
    }
    const char* text = out->text.data();
    const char* zero = static_cast<const char*>(memchr(text, '\0', static_cast<size_t>(size)));
    if (!zero) return static_cast<long>(size);
    for (const char* p = zero; p < text + size; p++)
        if (*p) return -2;
    return static_cast<long>(zero - text);
}

// Whether dir (a directory line's path, ending in '/') is notBelow (the
// same) or below it.
bool Below(const char* dir, const char* notBelow)
{
    return notBelow && *notBelow && strncmp(dir, notBelow, strlen(notBelow)) == 0;
}

// Whether the entry name of dir is notBelow itself.
bool NamesDir(const char* dir, const char* name, const char* notBelow)
{
    if (!notBelow || !*notBelow) return false;
    size_t d = strlen(dir), n = strlen(name);
    return d + n + 1 == strlen(notBelow) && strncmp(notBelow, dir, d) == 0 &&
           strncmp(notBelow + d, name, n) == 0;
}

// Takes one parsed record into out; false when it cannot stand where it is.
bool Take(const JournalLine& line, size_t number, const char** dir, const char** medium, uint64_t* lastSeq,
          bool* opened, const char* notBelow, JournalText* out)
{
    if (out->ended) return false;   // nothing follows the end mark
    if (out->stopSignal && line.kind != JOURNAL_END) return false;   // nor anything but it a stop
    switch (line.kind) {
    case JOURNAL_HEADER: return false;   // once, first
    case JOURNAL_CWD:
        if (*opened) return false;
        out->cwd = line.field[0];
        return true;
    case JOURNAL_CMD:
        if (*opened) return false;
        out->command = line.field[0];
        return true;
    case JOURNAL_UNDO:
    case JOURNAL_REDO:
        if (*opened || out->undoOf) return false;
        out->undoOf = line.field[0];
        out->redo = line.kind == JOURNAL_REDO;
        return true;
    case JOURNAL_STOP:
        out->stopSignal = line.field[0];
        return true;
    case JOURNAL_DIR:
        *opened = true;
        if (Below(line.field[0], notBelow)) return false;
        *dir = line.field[0];
        *medium = line.fieldCount == 2 ? line.field[1] : nullptr;
        return true;
    case JOURNAL_OK:
    case JOURNAL_FAIL:
        if (line.seq > *lastSeq || out->state[line.seq] != STEP_OPEN) return false;
        out->state[line.seq] = line.kind == JOURNAL_OK ? STEP_DONE : STEP_FAILED;
        out->settled = false;
        return true;
    case JOURNAL_RECOVERED:
        out->settled = true;
        return true;
    case JOURNAL_END:
        out->ended = out->settled = true;
        return true;
    default:
        // A step: after a directory, numbered on by one.
        *opened = true;
        if (!**dir || line.seq != *lastSeq + 1) return false;
        for (int i = 0; i < JournalNameFields(line); i++)
            if (NamesDir(*dir, line.field[i], notBelow)) return false;
        *lastSeq = line.seq;
        out->lines.push_back(line);
        out->dirs.push_back(*dir);
        out->media.push_back(*medium);
        out->lineNumbers.push_back(number);
        out->state.push_back(STEP_OPEN);
        out->settled = false;
        return true;
    }
}

// The first line: the header, with the version the rest is read in and
// the run's time.  False for any other record.
bool TakeHeader(const JournalLine& line, JournalText* out)
{
    out->version = static_cast<int>(line.inode);
    if (line.fieldCount == 2) {
        out->time = line.field[0];
        out->timeNs = TimeNs(out->time);
    }
    return line.kind == JOURNAL_HEADER;
}

}  // namespace

int ReadJournal(int handle, JournalText* out, const char* notBelow)
{
    *out = JournalText{};
    int error = 0;
    long size = ReadWhole(handle, out, &error);
    if (size == -1) return error;
    if (size == -3) {
        out->badLine = 1;
        return PERR_INVALID;
    }
    if (size == -2) {
        const char* zero = static_cast<const char*>(memchr(out->text.data(), '\0', out->text.size()));
        out->badLine = 1 + static_cast<size_t>(std::count(static_cast<const char*>(out->text.data()), zero, '\n'));
        return PERR_INVALID;
    }
    char* text = out->text.data();
    out->state.push_back(STEP_OPEN);   // step numbers count from 1
    const char* dir = "";
    const char* medium = nullptr;
    uint64_t lastSeq = 0;
    bool opened = false;
    size_t number = 0;
    for (size_t start = 0; start < static_cast<size_t>(size);) {
        number++;
        char* end = static_cast<char*>(memchr(text + start, '\n', static_cast<size_t>(size) - start));
        // A line without its line feed is a record a killed writer had
        // begun: its step had not.  In a journal of nothing else, there is
        // no journal.
        if (!end) {
            if (number == 1) break;
            return 0;
        }
        JournalLine line;
        size_t length = static_cast<size_t>(end - (text + start));
        bool good = ParseJournalLine(text + start, length, out->version, &line) == 0;
        if (good && number == 1) {
            good = TakeHeader(line, out);
        } else if (good) {
            good = Take(line, number, &dir, &medium, &lastSeq, &opened, notBelow, out);
        }
        if (!good) {
            out->badLine = number;
            return PERR_INVALID;
        }
        start = static_cast<size_t>(end - text) + 1;
    }
    if (out->version == 0) {
        out->badLine = 1;
        return PERR_INVALID;
    }
    return 0;
}

int ReadJournalOpening(int handle, JournalText* out)
{
    *out = JournalText{};
    // The opening records end at the first line of a directory; a command
    // line may be long, so the file is read on until one is found.
    std::string opening;
    char chunk[16384];
    for (int64_t at = 0;;) {
        long n = JournalFileReadAt(handle, at, chunk, sizeof chunk);
        if (n < 0) return static_cast<int>(n);
        opening.append(chunk, static_cast<size_t>(n));
        at += n;
        size_t dir = opening.find("\ndir ");
        if (dir != std::string::npos) opening.resize(dir + 1);
        if (n == 0 || dir != std::string::npos || at > JOURNAL_MAX_BYTES) break;
    }
    out->text.assign(opening.begin(), opening.end());
    out->text.push_back('\0');
    char* text = out->text.data();
    size_t size = opening.size();
    size_t number = 0;
    for (size_t start = 0; start < size;) {
        char* end = static_cast<char*>(memchr(text + start, '\n', size - start));
        if (!end) break;
        number++;
        JournalLine line;
        bool good = ParseJournalLine(text + start, static_cast<size_t>(end - (text + start)), out->version, &line) == 0;
        if (good && number == 1) {
            good = TakeHeader(line, out);
        } else if (good && line.kind == JOURNAL_CWD) {
            out->cwd = line.field[0];
        } else if (good && line.kind == JOURNAL_CMD) {
            out->command = line.field[0];
        } else if (good && (line.kind == JOURNAL_UNDO || line.kind == JOURNAL_REDO) && !out->undoOf) {
            out->undoOf = line.field[0];
            out->redo = line.kind == JOURNAL_REDO;
        }
        // Other records before a directory say nothing of what the run
        // reverts; where they cannot stand, the whole reading refuses them.
        if (!good) {
            out->badLine = number;
            return PERR_INVALID;
        }
        start = static_cast<size_t>(end - text) + 1;
    }
    if (out->version == 0) {
        out->badLine = 1;
        return PERR_INVALID;
    }
    out->ended = out->settled = JournalEnded(handle);
    return 0;
}

// Nanoseconds since 1970 of an ISO 8601 time as the writer writes it
// ("2026-12-16T21:45:08.123456789Z"), or 0 for any other text.  Only
// years that 64 bits of nanoseconds can count from 1970 are a time: a
// journal edited to say the year 20 is no time, not an overflow.
int64_t TimeNs(const char* text)
{
    int year, month, day, hour, minute, second;
    long nanos;
    char zone;
    if (sscanf(text, "%4d-%2d-%2dT%2d:%2d:%2d.%9ldZ%c", &year, &month, &day, &hour, &minute, &second,
               &nanos, &zone) != 7 || year < 1970 || year > 2200 || month < 1 || month > 12 ||
        day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
        second > 60 || nanos < 0)
        return 0;
    // Days from the civil date, in the proleptic Gregorian calendar.
    int y = year - (month <= 2);
    int era = (y >= 0 ? y : y - 399) / 400;
    int yearOfEra = y - era * 400;
    int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    int64_t days = int64_t{era} * 146097 + dayOfEra - 719468;
    return ((days * 24 + hour) * 60 + minute) * int64_t{60000000000} + second * int64_t{1000000000} + nanos;
}
