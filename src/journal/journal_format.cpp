// Escaping, writing and parsing of journal lines.  The escape keeps a line
// readable with cat and splittable at spaces: nothing that could end a
// line or a field, or rearrange a line on a terminal, is ever written as
// itself.
#include "journal/journal_format.h"

#include <cstdint>
#include <cstring>

#include "run/quote.h"

static const char HEX[] = "0123456789abcdef";

// The bytes a field holds as they are: printable ASCII but the blank, which
// ends a field, and the backslash, which begins an escape.
static constexpr struct PlainBytes {
    bool plain[256];
    constexpr PlainBytes() : plain()
    {
        for (int c = 0; c < 256; c++) plain[c] = c > ' ' && c < 0x7F && c != '\\';
    }
} plainBytes;

// Whether all eight bytes of w are plain, tested at once: no byte below
// '!', none above '~', none a backslash.
static inline bool AllPlain(uint64_t w)
{
    constexpr uint64_t ones = ~uint64_t{0} / 255;
    constexpr uint64_t highs = ones * 0x80;
    uint64_t below = (w - ones * 0x21) & ~w;               // a byte under '!'
    uint64_t above = (w + ones * (0x7F - 0x7E)) | w;       // a byte over '~'
    uint64_t slash = w ^ (ones * '\\');
    uint64_t backslash = (slash - ones) & ~slash;          // a byte equal to '\\'
    return ((below | above | backslash) & highs) == 0;
}

// The length of the valid UTF-8 character at text (size bytes left) when
// it is one a reader sees as it is: no C1 control, no line or paragraph
// separator, no mark or embedding that reorders or hides text, no
// noncharacter.  0 for anything else.  The same for every locale, so a
// journal reads the same wherever it is read.
static size_t ShownUtf8(const unsigned char* text, size_t size)
{
    unsigned char b = text[0];
    size_t n;
    uint32_t code;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        code = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        code = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        code = b & 0x07;
    } else {
        return 0;
    }
    if (n > size) return 0;
    for (size_t i = 1; i < n; i++) {
        if ((text[i] & 0xC0) != 0x80) return 0;
        code = code << 6 | (text[i] & 0x3F);
    }
    // Overlong forms, surrogates and code points past Unicode's end.
    if ((n == 3 && code < 0x800) || (n == 4 && (code < 0x10000 || code > 0x10FFFF))) return 0;
    if (code >= 0xD800 && code <= 0xDFFF) return 0;
    if (code <= 0x9F || code == 0xAD || code == 0x61C) return 0;
    if ((code >= 0x200B && code <= 0x200F && code != 0x200D) || (code >= 0x2028 && code <= 0x202E) ||
        (code >= 0x2060 && code <= 0x206F) || code == 0xFEFF || (code >= 0xFFF9 && code <= 0xFFFB))
        return 0;
    if ((code & 0xFFFE) == 0xFFFE || (code >= 0xFDD0 && code <= 0xFDEF)) return 0;
    return n;
}

// ShownUtf8, and in a UTF-8 locale only what the report shows as it is
// too (the locale knows which code points are assigned and printable).
static size_t KeptUtf8(const unsigned char* text, size_t size)
{
    size_t n = ShownUtf8(text, size);
    if (n == 0 || !TextIsUtf8()) return n;
    return ShownCharLength(reinterpret_cast<const char*>(text), size) == static_cast<int>(n) ? n : 0;
}

size_t EscapeField(const unsigned char* text, size_t size, char* out)
{
    // An empty field would vanish between two blanks; a lone "-" stands for it.
    if (size == 0 || (size == 1 && text[0] == '-')) {
        if (size == 0) {
            out[0] = '-';
            return 1;
        }
        memcpy(out, "\\x2d", 4);
        return 4;
    }
    char* o = out;
    size_t i = 0;
    // Nearly every name is plain all through: eight bytes are judged and
    // copied at a time, the last eight of a name of eight or more overlap
    // what is copied already, and only a block holding anything else goes
    // a byte at a time.
    uint64_t w;
    while (i + 8 <= size) {
        memcpy(&w, text + i, 8);
        if (!AllPlain(w)) break;
        memcpy(o, &w, 8);
        o += 8;
        i += 8;
    }
    if (i < size && i + 8 > size && size >= 8) {
        // Everything before i was plain, so out and text line up there.
        memcpy(&w, text + size - 8, 8);
        if (AllPlain(w)) {
            memcpy(out + size - 8, &w, 8);
            return size;
        }
    }
    while (i < size) {
        unsigned char c = text[i];
        if (plainBytes.plain[c]) {
            *o++ = static_cast<char>(c);
            i++;
            continue;
        }
        if (size_t n = c >= 0x80 ? KeptUtf8(text + i, size - i) : 0) {
            memcpy(o, text + i, n);
            o += n;
            i += n;
            continue;
        }
        o[0] = '\\';
        o[1] = 'x';
        o[2] = HEX[c >> 4];
        o[3] = HEX[c & 15];
        o += 4;
        i++;
    }
    return static_cast<size_t>(o - out);
}

// ---- Writing ---------------------------------------------------------------

namespace {

// Indexed by JournalKind.
const char* const recordNames[] = {"zarn-journal", "cwd", "cmd",  "undo",      "dir", "mv",   "mv2", "ea",
                                   "ok",           "fail", "recovered", "end", "redo", "stop", "ln"};

char* PutText(char* o, const char* text)
{
    size_t n = strlen(text);
    memcpy(o, text, n);
    return o + n;
}

// A space and the number, by hand: two go out with every rename, and
// printf's formatting cost as much as the rest of the record.
char* PutNumber(char* o, uint64_t n)
{
    char digits[24];
    char* p = digits + sizeof digits;
    do {
        *--p = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n);
    *o++ = ' ';
    size_t count = static_cast<size_t>(digits + sizeof digits - p);
    memcpy(o, p, count);
    return o + count;
}

char* PutField(char* o, const char* text, size_t length)
{
    *o++ = ' ';
    return o + EscapeField(reinterpret_cast<const unsigned char*>(text), length, o);
}

}  // namespace

size_t EncodedSize(const JournalLine& line)
{
    size_t size = 128;   // names, numbers, blanks and the line feed
    for (int i = 0; i < line.fieldCount && i < 4; i++) size += 1 + EscapedSize(line.length[i]);
    return size;
}

char* PutJournalNumber(char* o, uint64_t n) { return PutNumber(o, n); }

namespace {

// The encoder of both: with seqAt, a step's number is left out and its
// place noted there.
size_t Encode(const JournalLine& line, char* out, int version, size_t* seqAt)
{
    char* o = out;
    switch (line.kind) {
    case JOURNAL_HEADER:
        o = PutText(o, "zarn-journal ");
        *o++ = static_cast<char>('0' + version);
        o = PutText(o, " pid");
        o = PutNumber(o, line.seq);
        o = PutText(o, " time");
        o = PutField(o, line.field[0], line.length[0]);
        o = PutText(o, " version");
        o = PutField(o, line.field[1], line.length[1]);
        break;
    case JOURNAL_CMD:
        o = PutText(o, "cmd");
        o = PutField(o, line.field[0], line.length[0]);
        break;
    case JOURNAL_OK:
    case JOURNAL_FAIL:
        o = PutText(o, recordNames[line.kind]);
        o = PutNumber(o, line.seq);
        break;
    case JOURNAL_RECOVERED:
    case JOURNAL_END:
        o = PutText(o, recordNames[line.kind]);
        break;
    case JOURNAL_MOVE:
    case JOURNAL_MOVE2:
    case JOURNAL_EA:
    case JOURNAL_LINK:
        o = PutText(o, recordNames[line.kind]);
        if (seqAt)
            *seqAt = static_cast<size_t>(o - out);
        else
            o = PutNumber(o, line.seq);
        o = PutText(o, line.isDirectory ? " d" : " f");
        if (version >= 3 || line.kind != JOURNAL_EA) o = line.inode ? PutNumber(o, line.inode) : PutText(o, " -");
        for (int i = 0; i < line.fieldCount; i++) o = PutField(o, line.field[i], line.length[i]);
        break;
    case JOURNAL_DIR:
        o = PutText(o, "dir");
        o = PutField(o, line.field[0], line.length[0]);
        if (version >= 3) o = PutField(o, line.field[1], line.length[1]);
        break;
    default:   // cwd, undo, redo: one path; stop: a signal's name
        o = PutText(o, recordNames[line.kind]);
        o = PutField(o, line.field[0], line.length[0]);
        break;
    }
    *o++ = '\n';
    return static_cast<size_t>(o - out);
}

}  // namespace

size_t EncodeJournalLine(const JournalLine& line, char* out, int version)
{
    return Encode(line, out, version, nullptr);
}

size_t EncodeStepWithoutNumber(const JournalLine& line, char* out, int version, size_t* seqAt)
{
    *seqAt = 0;
    return Encode(line, out, version, seqAt);
}

// ---- Reading ---------------------------------------------------------------

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Unescapes the field of length bytes in place and ends it with a zero.
// Returns its new length, or -1 for a bad escape, a byte the writer always
// escapes, or an empty field in version 2, which writes "-" for one (the
// previous release wrote an empty value as nothing between two blanks).
long Unescape(char* field, size_t length, int version)
{
    if (length == 0) {
        field[0] = '\0';
        return version < 2 ? 0 : -1;
    }
    if (version >= 2 && length == 1 && field[0] == '-') {
        field[0] = '\0';
        return 0;
    }
    size_t out = 0;
    for (size_t i = 0; i < length; i++) {
        auto c = static_cast<unsigned char>(field[i]);
        if (c != '\\') {
            if (c <= ' ' || c == 0x7F) return -1;
            field[out++] = field[i];
            continue;
        }
        if (i + 3 >= length) return -1;
        int hi = HexDigit(field[i + 2]), lo = HexDigit(field[i + 3]);
        if (field[i + 1] != 'x' || hi < 0 || lo < 0) return -1;
        field[out++] = static_cast<char>(hi * 16 + lo);
        i += 3;
    }
    field[out] = '\0';
    return static_cast<long>(out);
}

// Splits line at single spaces into at most max words; returns the count,
// or -1 when there are more.  Each word is ended with a zero, the last one
// in place of the byte after the line.
int SplitWords(char* line, size_t length, char** word, size_t* wordLength, int max)
{
    int count = 0;
    size_t start = 0;
    for (size_t i = 0; i <= length; i++) {
        if (i < length && line[i] != ' ') continue;
        if (count == max) return -1;
        word[count] = line + start;
        wordLength[count] = i - start;
        count++;
        line[i] = '\0';
        start = i + 1;
    }
    return count;
}

// A decimal number without sign or leading zero, below 2^63.
int ParseNumber(const char* word, size_t length, uint64_t* value)
{
    if (length == 0 || length > 18 || (word[0] == '0' && length > 1)) return -1;
    uint64_t n = 0;
    for (size_t i = 0; i < length; i++) {
        if (word[i] < '0' || word[i] > '9') return -1;
        n = n * 10 + static_cast<uint64_t>(word[i] - '0');
    }
    *value = n;
    return 0;
}

// One component of a path: what a step's names must be.
bool IsSingleName(const char* name, size_t length)
{
    if (length == 0 || length > 255 || memchr(name, '/', length) || memchr(name, '\0', length))
        return false;
    return strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

// An absolute path of components that are single names; a directory
// line's ends in '/', a working directory's does not (but the root's).
bool IsNormalPath(const char* path, size_t length, bool dir)
{
    if (length == 0 || path[0] != '/' || length >= 4096 || memchr(path, '\0', length)) return false;
    if (length == 1) return true;
    if (dir != (path[length - 1] == '/')) return false;
    size_t end = dir ? length - 1 : length;
    size_t start = 1;
    for (size_t i = 1; i <= end; i++) {
        if (i < end && path[i] != '/') continue;
        size_t part = i - start;
        if (part == 0 || (part == 1 && path[start] == '.') ||
            (part == 2 && path[start] == '.' && path[start + 1] == '.'))
            return false;
        start = i + 1;
    }
    return true;
}

// A medium as the platform names it: empty (not known), or letters, digits
// and ':' only.
bool IsMedium(const char* medium, size_t length)
{
    if (length > 96) return false;
    for (size_t i = 0; i < length; i++)
        if (!((medium[i] >= 'a' && medium[i] <= 'z') || (medium[i] >= '0' && medium[i] <= '9') || medium[i] == ':'))
            return false;
    return true;
}

// A signal's name as a stop record gives it: one of those a run catches.
bool IsStopSignal(const char* name)
{
    return strcmp(name, "SIGINT") == 0 || strcmp(name, "SIGTERM") == 0 || strcmp(name, "SIGHUP") == 0;
}

// What a symbolic link can hold: some bytes, none of them zero, that fit
// a path.
bool IsLinkText(const char* text, size_t length)
{
    return length > 0 && length < 4096 && !memchr(text, '\0', length);
}

// The fields of a parsed record, as the writer makes them.
bool CheckFields(const JournalLine* line)
{
    const char* const* f = line->field;
    const size_t* n = line->length;
    switch (line->kind) {
    case JOURNAL_CWD:
    case JOURNAL_UNDO:
    case JOURNAL_REDO: return IsNormalPath(f[0], n[0], false);
    case JOURNAL_STOP: return IsStopSignal(f[0]);
    case JOURNAL_DIR:
        return IsNormalPath(f[0], n[0], true) && (line->fieldCount < 2 || IsMedium(f[1], n[1]));
    case JOURNAL_MOVE: return IsSingleName(f[0], n[0]) && IsSingleName(f[1], n[1]);
    case JOURNAL_MOVE2:
        return IsSingleName(f[0], n[0]) && IsSingleName(f[1], n[1]) && IsSingleName(f[2], n[2]) &&
               strncmp(f[1], JOURNAL_TEMP_PREFIX, sizeof JOURNAL_TEMP_PREFIX - 1) == 0;
    case JOURNAL_EA: return IsSingleName(f[0], n[0]) && strcmp(f[1], JOURNAL_EA_NAME) == 0 &&
                            n[1] == sizeof JOURNAL_EA_NAME - 1;
    case JOURNAL_LINK:
        return !line->isDirectory && IsSingleName(f[0], n[0]) && IsSingleName(f[1], n[1]) &&
               strncmp(f[1], JOURNAL_TEMP_PREFIX, sizeof JOURNAL_TEMP_PREFIX - 1) == 0 &&
               IsLinkText(f[2], n[2]) && IsLinkText(f[3], n[3]);
    default: return true;
    }
}

int ParseHeader(char** word, size_t* wordLength, int count, JournalLine* out)
{
    *out = JournalLine{JOURNAL_HEADER, 0, false, 0, 0, {}, {}};
    if (count < 4 || strcmp(word[0], "zarn-journal") != 0 || strcmp(word[2], "pid") != 0) return -1;
    if (ParseNumber(word[3], wordLength[3], &out->seq) != 0) return -1;
    if (strcmp(word[1], "1") == 0) {
        out->inode = 1;
        return count == 4 ? 0 : -1;
    }
    if ((strcmp(word[1], "2") != 0 && strcmp(word[1], "3") != 0 && strcmp(word[1], "4") != 0) || count != 8 || strcmp(word[4], "time") != 0 ||
        strcmp(word[6], "version") != 0)
        return -1;
    for (int i = 0; i < 2; i++) {
        long n = Unescape(word[5 + 2 * i], wordLength[5 + 2 * i], 2);
        if (n < 0) return -1;
        out->field[i] = word[5 + 2 * i];
        out->length[i] = static_cast<size_t>(n);
    }
    out->fieldCount = 2;
    out->inode = static_cast<uint64_t>(word[1][0] - '0');
    return 0;
}

}  // namespace

long UnescapeField(char* field, size_t length)
{
    return Unescape(field, length, JOURNAL_VERSION);
}

int ParseJournalLine(char* line, size_t length, int version, JournalLine* out)
{
    struct Form {
        const char* name;
        int kind;
        int words;     // with the record's name, in version 3
    };
    static const Form forms[] = {
        {"cwd", JOURNAL_CWD, 2},   {"cmd", JOURNAL_CMD, 2},  {"undo", JOURNAL_UNDO, 2},
        {"dir", JOURNAL_DIR, 3},   {"mv", JOURNAL_MOVE, 6},  {"mv2", JOURNAL_MOVE2, 7},
        {"ea", JOURNAL_EA, 8},     {"ok", JOURNAL_OK, 2},    {"fail", JOURNAL_FAIL, 2},
        {"recovered", JOURNAL_RECOVERED, 1},                 {"end", JOURNAL_END, 1},
        {"redo", JOURNAL_REDO, 2}, {"stop", JOURNAL_STOP, 2}, {"ln", JOURNAL_LINK, 8},
    };
    char* word[8];
    size_t wordLength[8];
    int count = SplitWords(line, length, word, wordLength, 8);
    if (count < 1) return -1;
    if (strcmp(word[0], "zarn-journal") == 0) return ParseHeader(word, wordLength, count, out);
    for (const Form& form : forms) {
        if (strcmp(word[0], form.name) != 0) continue;
        // Version 1 knew no inode and none of the run's own records;
        // version 2 no inode of an attribute write and no medium.
        bool step = IsJournalStep(form.kind);
        bool inode = step && (version >= 3 || (version == 2 && form.kind != JOURNAL_EA));
        int words = form.words - (step && !inode ? 1 : 0) - (form.kind == JOURNAL_DIR && version < 3 ? 1 : 0);
        if (count != words) return -1;
        if (version < 2 && (form.kind == JOURNAL_CWD || form.kind == JOURNAL_CMD ||
                            form.kind == JOURNAL_UNDO || form.kind == JOURNAL_RECOVERED))
            return -1;
        // Version 4 brought the redo, stop and ln records.
        if (version < 4 && (form.kind == JOURNAL_REDO || form.kind == JOURNAL_STOP || form.kind == JOURNAL_LINK))
            return -1;
        *out = JournalLine{form.kind, 0, false, 0, 0, {}, {}};
        int first = 1;
        if (form.kind == JOURNAL_OK || form.kind == JOURNAL_FAIL || step) {
            if (ParseNumber(word[1], wordLength[1], &out->seq) != 0 || out->seq == 0) return -1;
            first = 2;
        }
        if (step) {
            if (wordLength[2] != 1 || (word[2][0] != 'f' && word[2][0] != 'd')) return -1;
            out->isDirectory = word[2][0] == 'd';
            first = 3;
            if (inode) {
                if (strcmp(word[3], "-") != 0 &&
                    (ParseNumber(word[3], wordLength[3], &out->inode) != 0 || out->inode == 0))
                    return -1;
                first = 4;
            }
        }
        for (int i = first; i < count; i++) {
            long n = Unescape(word[i], wordLength[i], version);
            if (n < 0) return -1;
            out->field[out->fieldCount] = word[i];
            out->length[out->fieldCount] = static_cast<size_t>(n);
            out->fieldCount++;
        }
        return CheckFields(out) ? 0 : -1;
    }
    return -1;
}
