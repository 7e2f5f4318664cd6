// Escaping and parsing of journal lines.  The escape keeps a line readable
// with cat and splittable at spaces: nothing that could end a line or a
// field is ever written as itself.
#include "journal/journal_format.h"

#include <cstdint>
#include <cstring>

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

size_t EscapeField(const unsigned char* text, size_t size, char* out)
{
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
    for (; i < size; i++) {
        unsigned char c = text[i];
        if (plainBytes.plain[c]) {
            *o++ = static_cast<char>(c);
            continue;
        }
        o[0] = '\\';
        o[1] = 'x';
        o[2] = HEX[c >> 4];
        o[3] = HEX[c & 15];
        o += 4;
    }
    return static_cast<size_t>(o - out);
}

static int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Unescapes the field of length bytes in place and ends it with a zero.
// Returns its new length, or -1 for a bad escape or an empty field.
static long Unescape(char* field, size_t length)
{
    if (length == 0) return -1;
    size_t out = 0;
    for (size_t i = 0; i < length; i++) {
        if (field[i] != '\\') {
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
// or -1 when there are more.  Each word is ended with a zero.
static int SplitWords(char* line, size_t length, char** word, size_t* wordLength, int max)
{
    int count = 0;
    size_t start = 0;
    for (size_t i = 0; i <= length; i++) {
        if (i < length && line[i] != ' ') continue;
        if (count == max) return -1;
        word[count] = line + start;
        wordLength[count] = i - start;
        count++;
        if (i < length) line[i] = '\0';
        start = i + 1;
    }
    return count;
}

static int ParseSeq(const char* word, size_t length, uint64_t* seq)
{
    if (length == 0 || length > 19) return -1;
    uint64_t value = 0;
    for (size_t i = 0; i < length; i++) {
        if (word[i] < '0' || word[i] > '9') return -1;
        value = value * 10 + static_cast<uint64_t>(word[i] - '0');
    }
    *seq = value;
    return 0;
}

int ParseJournalLine(char* line, size_t length, JournalLine* out)
{
    struct Form {
        const char* name;
        int kind;
        int words;     // with the record's name
        bool hasKind;  // SEQ KIND follow the name
    };
    static const Form forms[] = {
        {"dir", JOURNAL_DIR, 2, false},   {"mv", JOURNAL_MOVE, 5, true},
        {"mv2", JOURNAL_MOVE2, 6, true},  {"ea", JOURNAL_EA, 7, true},
        {"ok", JOURNAL_OK, 2, false},     {"fail", JOURNAL_FAIL, 2, false},
        {"end", JOURNAL_END, 1, false},
    };
    char* word[7];
    size_t wordLength[7];
    // The header's words after its name are free text for the reader.
    bool header = length >= 12 && memcmp(line, "zarn-journal", 12) == 0 &&
                  (length == 12 || line[12] == ' ');
    if (header) {
        *out = JournalLine{JOURNAL_HEADER, 0, false, 0, {}, {}};
        return 0;
    }
    int count = SplitWords(line, length, word, wordLength, 7);
    if (count < 1) return -1;
    for (const Form& form : forms) {
        if (strcmp(word[0], form.name) != 0) continue;
        if (count != form.words) return -1;
        *out = JournalLine{form.kind, 0, false, 0, {}, {}};
        int first = 1;
        if (form.kind == JOURNAL_OK || form.kind == JOURNAL_FAIL || form.hasKind) {
            if (ParseSeq(word[1], wordLength[1], &out->seq) != 0) return -1;
            first = 2;
        }
        if (form.hasKind) {
            if (wordLength[2] != 1 || (word[2][0] != 'f' && word[2][0] != 'd')) return -1;
            out->isDirectory = word[2][0] == 'd';
            first = 3;
        }
        if (form.kind == JOURNAL_OK || form.kind == JOURNAL_FAIL) return 0;
        for (int i = first; i < count; i++) {
            long n = Unescape(word[i], wordLength[i]);
            if (n < 0) return -1;
            out->field[out->fieldCount] = word[i];
            out->length[out->fieldCount] = static_cast<size_t>(n);
            out->fieldCount++;
        }
        return 0;
    }
    return -1;
}
