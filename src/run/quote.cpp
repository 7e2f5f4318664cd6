// Quoting of names for the report.  One pass over the bytes: ASCII is
// decided by a table of this file, so a plain name costs no library call;
// only bytes from 0x80 up ask the locale which character they begin and
// whether it prints.  A character that the locale does not print, or that
// reorders or breaks the line around it, is written byte by byte as hex
// escapes.  In a UTF-8 locale a byte that begins no character is escaped
// too; in any other locale it is written as it is, one column, as always.
#include "run/quote.h"

#include <cstdint>
#include <atomic>
#include <cstring>

// -1 not known yet, else whether the locale is UTF-8; workers may be the
// first to ask, at once, and get one answer.
static std::atomic<int> utf8Locale{-1};

void ResetQuoting() { utf8Locale = -1; }

static bool Utf8()
{
    int known = utf8Locale.load(std::memory_order_relaxed);
    if (known < 0) {
        known = TextIsUtf8() ? 1 : 0;
        utf8Locale.store(known, std::memory_order_relaxed);
    }
    return known == 1;
}

// What an ASCII byte needs: written as it is, a named or a hex escape, or
// a backslash that may need doubling.
enum AsciiKind : unsigned char { PLAIN, NAMED, HEX, BACKSLASH };

static constexpr AsciiKind KindOf(unsigned char b)
{
    if (b == '\t' || b == '\n' || b == '\r') return NAMED;
    if (b < 0x20 || b == 0x7f) return HEX;
    if (b == '\\') return BACKSLASH;
    return PLAIN;
}

// Whether a byte is written as it is whatever surrounds it, in any locale:
// the printable ASCII bytes but the backslash.  The terminating zero is not.
struct PlainTable {
    bool plain[256];
    constexpr PlainTable() : plain()
    {
        for (int b = 1; b < 0x80; b++) plain[b] = KindOf(static_cast<unsigned char>(b)) == PLAIN;
    }
};
static constexpr PlainTable plainTable;

static AsciiKind Kind(unsigned char b) { return KindOf(b); }

// Written as escapes whatever the locale says of them: the explicit
// bidirectional controls, which turn the text after them around (so that
// a name ending in "txt.exe" can show as one ending in "exe.txt"), and the
// line and paragraph separators, at which viewers break the line.
static bool Reorders(uint32_t code)
{
    return (code >= 0x202a && code <= 0x202e) || (code >= 0x2066 && code <= 0x2069) ||
           code == 0x2028 || code == 0x2029;
}

// Whether a character that the locale decoded is written as escapes.  A
// C1 control is one in every locale, whatever its tables say.
static bool Hidden(uint32_t code)
{
    return (code >= 0x80 && code <= 0x9f) || Reorders(code) || !CharPrintable(code);
}

// How the character that begins with the byte at p (from 0x80 up, len
// bytes left) is written: sets *escaped and *code (0 for no character) and
// returns how many bytes are written that way.  In a UTF-8 locale that is the whole character, or one
// byte that begins none.  In another locale a printable character whose
// later bytes include ASCII is written one byte at a time, as always, so
// that a second byte such as '\' keeps its own treatment.
static size_t HighChar(const unsigned char* p, size_t len, bool* escaped, uint32_t* code)
{
    *code = 0;
    int n = DecodeChar(reinterpret_cast<const char*>(p), len, code);
    if (n < 1) {
        *escaped = Utf8();
        return 1;
    }
    *escaped = Hidden(*code);
    if (*escaped || Utf8()) return static_cast<size_t>(n);
    for (int k = 1; k < n; k++) {
        if (p[k] < 0x80) return 1;
    }
    return static_cast<size_t>(n);
}

// Whether the byte at p, the first of len, is written as an escape.
static bool Escaped(const unsigned char* p, size_t len)
{
    if (*p < 0x80) return Kind(*p) == NAMED || Kind(*p) == HEX;
    bool escaped = false;
    uint32_t code = 0;
    HighChar(p, len, &escaped, &code);
    return escaped;
}

int ShownCharLength(const char* p, size_t len)
{
    const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
    if (len == 0 || *u < 0x80 || !Utf8()) return 0;
    bool escaped = false;
    uint32_t code = 0;
    size_t n = HighChar(u, len, &escaped, &code);
    return escaped ? 0 : static_cast<int>(n);
}

// Whether a backslash followed by the len bytes at p must be doubled.
static bool BackslashDoubled(const unsigned char* p, size_t len)
{
    if (len == 0) return false;
    switch (*p) {
    case '\\': case 'n': case 'r': case 't': case 'x': return true;
    default: return Escaped(p, len);
    }
}

// Appends count bytes when they fit; false when they do not.
struct Sink {
    char* out;
    size_t size;
    size_t used;
    bool Add(const char* bytes, size_t count)
    {
        if (count > size - used) return false;
        // Without a buffer only the columns are wanted.
        if (out) memcpy(out + used, bytes, count);
        used += count;
        return true;
    }
    bool AddHex(unsigned char b)
    {
        static const char digits[] = "0123456789abcdef";
        char escape[4] = {'\\', 'x', digits[b >> 4], digits[b & 15]};
        return Add(escape, 4);
    }
};

size_t QuoteText(const char* text, size_t len, char* out, size_t size, int* columns)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    // Most names need nothing: copy them whole.
    size_t plain = 0;
    while (plain < len && plainTable.plain[p[plain]]) plain++;
    if (plain == len && len <= size) {
        if (out) memcpy(out, text, len);
        if (columns) *columns += static_cast<int>(len);
        return len;
    }

    Sink sink{out, size, 0};
    int width = 0;
    size_t i = 0;
    while (i < len) {
        unsigned char b = p[i];
        if (b < 0x80) {
            bool fits = true;
            int cols = 1;
            switch (Kind(b)) {
            case PLAIN: fits = sink.Add(text + i, 1); break;
            case NAMED: {
                char escape[2] = {'\\', b == '\t' ? 't' : b == '\n' ? 'n' : 'r'};
                fits = sink.Add(escape, 2);
                cols = 2;
                break;
            }
            case HEX: fits = sink.AddHex(b); cols = 4; break;
            case BACKSLASH:
                if (BackslashDoubled(p + i + 1, len - i - 1)) {
                    fits = sink.Add("\\\\", 2);
                    cols = 2;
                } else {
                    fits = sink.Add("\\", 1);
                }
                break;
            }
            if (!fits) break;
            width += cols;
            i++;
            continue;
        }
        bool escaped = false;
        uint32_t code = 0;
        size_t n = HighChar(p + i, len - i, &escaped, &code);
        if (escaped) {
            // Every byte of the character, or none of them.
            size_t before = sink.used;
            bool fits = true;
            for (size_t k = 0; k < n && fits; k++) fits = sink.AddHex(p[i + k]);
            if (!fits) {
                sink.used = before;
                break;
            }
            width += 4 * static_cast<int>(n);
        } else if (!Utf8()) {
            // Another locale's bytes: as they are, one column each.
            if (!sink.Add(text + i, n)) break;
            width += static_cast<int>(n);
        } else {
            if (!sink.Add(text + i, n)) break;
            int cols = CharWidth(code);
            // A character of unknown width is taken for one column.
            width += cols < 0 ? 1 : cols;
        }
        i += n;
    }
    if (columns) *columns += width;
    return sink.used;
}

int QuotedColumns(const char* text)
{
    int columns = 0;
    QuoteText(text, strlen(text), nullptr, SIZE_MAX, &columns);
    return columns;
}

void OutLine::Put(const char* part, size_t length)
{
    if (length > sizeof text - used) length = sizeof text - used;
    memcpy(text + used, part, length);
    used += length;
}

void OutLine::Put(const char* part) { Put(part, strlen(part)); }

int OutLine::PutQuoted(const char* name)
{
    // A report line holds a few names, most of them plain: copy while the
    // bytes are plain, which also finds the end of a plain name.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
    size_t room = sizeof text - used;
    size_t i = 0;
    while (i < room && plainTable.plain[p[i]]) {
        text[used + i] = name[i];
        i++;
    }
    if (p[i] == 0) {
        used += i;
        return static_cast<int>(i);
    }
    int columns = 0;
    used += QuoteText(name, strlen(name), text + used, sizeof text - used, &columns);
    return columns;
}
