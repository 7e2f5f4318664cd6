// Quoting of names for the report.  One pass over the bytes: ASCII is
// decided by a table of this file, so a plain name costs no library call;
// only bytes from 0x80 up ask the locale which character they begin and
// whether it prints.  A character that the locale does not print, or that
// reorders or breaks the line around it, is written byte by byte as hex
// escapes.  In a UTF-8 locale a byte that begins no character is escaped
// too.  In any other locale the terminal may well read UTF-8 all the same
// (LC_ALL=C on a UTF-8 terminal is the usual case), so bytes that are no
// character of the locale's own are also read as a UTF-8 terminal would
// read them: a control or a reordering character there is escaped, and so
// is every byte from 0x80 to 0x9f, which a terminal may obey as a C1
// control, together with the UTF-8 character it is part of; the other
// bytes are written as they are, one column each.  The bytes of a
// character of two bytes or more in the locale are its own, never
// controls: they keep the locale's rule.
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

// Written as escapes whatever the locale says of them: the bidirectional
// controls, explicit (U+202A to U+202E, U+2066 to U+2069) and implicit
// (U+200E, U+200F, U+061C), which turn the text around them (so that a
// name ending in "txt.exe" can show as one ending in "exe.txt"), and the
// line and paragraph separators, at which viewers break the line.
static bool Reorders(uint32_t code)
{
    return (code >= 0x202a && code <= 0x202e) || (code >= 0x2066 && code <= 0x2069) ||
           code == 0x200e || code == 0x200f || code == 0x061c || code == 0x2028 || code == 0x2029;
}

// A C1 control, or a character that reorders or breaks the line.
static bool Steers(uint32_t code) { return (code >= 0x80 && code <= 0x9f) || Reorders(code); }

// Whether a character that the locale decoded is written as escapes.  A
// C1 control is one in every locale, whatever its tables say.
static bool Hidden(uint32_t code) { return Steers(code) || !CharPrintable(code); }

// The length (2 to 4) of the valid UTF-8 character that the len bytes at
// p begin, with its code point in *code, or 0 when they begin none
// (overlong forms, surrogates and code points past U+10FFFF are none).
static size_t Utf8Char(const unsigned char* p, size_t len, uint32_t* code)
{
    size_t n;
    if (p[0] >= 0xc2 && p[0] <= 0xdf) {
        n = 2;
        *code = p[0] & 0x1fu;
    } else if (p[0] >= 0xe0 && p[0] <= 0xef) {
        n = 3;
        *code = p[0] & 0x0fu;
    } else if (p[0] >= 0xf0 && p[0] <= 0xf4) {
        n = 4;
        *code = p[0] & 0x07u;
    } else {
        return 0;
    }
    if (n > len) return 0;
    for (size_t k = 1; k < n; k++) {
        if ((p[k] & 0xc0) != 0x80) return 0;
        *code = *code << 6 | (p[k] & 0x3fu);
    }
    if ((n == 3 && *code < 0x800) || (n == 4 && (*code < 0x10000 || *code > 0x10ffff))) return 0;
    if (*code >= 0xd800 && *code <= 0xdfff) return 0;
    return n;
}

// In a locale other than UTF-8, how the byte at p (from 0x80 up, len bytes
// left) that begins no character of the locale's longer than one byte is
// written: sets *escaped and returns how many bytes are written that way.
// n and code are what the locale decoded there (n below 1 for nothing).
static size_t ForeignByte(const unsigned char* p, size_t len, int n, uint32_t code, bool* escaped)
{
    // The bytes of a UTF-8 character go together when any of them is
    // escaped: the character steers a UTF-8 terminal, or a byte of it is
    // a C1 control to an 8-bit one (as in U+00C9, C3 89).  "\xc3\x89"
    // reads better than a stray C3 before "\x89", which a UTF-8 terminal
    // shows as a broken character.
    uint32_t utf8Code = 0;
    size_t m = Utf8Char(p, len, &utf8Code);
    bool together = m > 0 && Steers(utf8Code);
    for (size_t k = 1; k < m; k++) together = together || p[k] <= 0x9f;
    // Not when a later byte begins a character of the locale, which that
    // would cut up.
    for (size_t k = 1; together && k < m; k++) {
        uint32_t unused;
        if (DecodeChar(reinterpret_cast<const char*>(p + k), len - k, &unused) >= 2) together = false;
    }
    if (together) {
        *escaped = true;
        return m;
    }
    // 0x80 to 0x9f are C1 controls to a terminal that takes 8-bit
    // controls, whatever the locale calls them.
    *escaped = *p <= 0x9f || (n == 1 && Hidden(code));
    return 1;
}

// How the character that begins with the byte at p (from 0x80 up, len
// bytes left) is written: sets *escaped and *code (0 for no character) and
// returns how many bytes are written that way.  In a UTF-8 locale that is
// the whole character, or one byte that begins none.  In another locale a
// character of two bytes or more is the locale's own and is written as it
// is unless the locale does not print it (a byte from 0x80 to 0x9f in it
// is no control); a printable one whose later bytes include ASCII is
// written one byte at a time, as always, so that a second byte such as '\'
// keeps its own treatment.  Other bytes go to ForeignByte.
static size_t HighChar(const unsigned char* p, size_t len, bool* escaped, uint32_t* code)
{
    *code = 0;
    int n = DecodeChar(reinterpret_cast<const char*>(p), len, code);
    if (Utf8()) {
        if (n < 1) {
            *escaped = true;
            return 1;
        }
        *escaped = Hidden(*code);
        return static_cast<size_t>(n);
    }
    if (n < 2) return ForeignByte(p, len, n, *code, escaped);
    *escaped = Hidden(*code);
    if (*escaped) return static_cast<size_t>(n);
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
