#include "run/quote.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/platform.h"
#include "run/quote_reference.h"

// A locale that the test chooses, a decoder for it, and widths for a few
// known characters.  It counts the calls, so that the plain-name path can
// be shown to make none.
enum FakeLocale {
    LATIN1,   // every byte is the character of its value
    UTF8,
    ASCII,    // the C locale: no byte from 0x80 up is a character
    SJIS,     // Shift-JIS: lead bytes 81-9F and E0-EF, katakana A1-DF
};
static int fakeLocale = UTF8;
static int fakeCalls = 0;

static int FakeIsUtf8()
{
    fakeCalls++;
    return fakeLocale == UTF8;
}

static int FakeShiftJis(const unsigned char* p, size_t len, uint32_t* code)
{
    if (p[0] >= 0xa1 && p[0] <= 0xdf) {
        *code = 0xff61 + (p[0] - 0xa1u);
        return 1;
    }
    bool lead = (p[0] >= 0x81 && p[0] <= 0x9f) || (p[0] >= 0xe0 && p[0] <= 0xef);
    if (!lead || len < 2 || p[1] < 0x40 || p[1] == 0x7f || p[1] > 0xfc) return -1;
    // Some ideograph: what matters is that it prints.
    *code = 0x4e00 + ((p[0] & 0x3fu) << 8 | p[1]);
    return 2;
}

static int FakeDecode(const char* s, size_t len, uint32_t* code)
{
    fakeCalls++;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    if (fakeLocale == LATIN1) {
        *code = p[0];
        return 1;
    }
    if (fakeLocale == ASCII) return -1;
    if (fakeLocale == SJIS) return FakeShiftJis(p, len, code);
    if (p[0] >= 0xc2 && p[0] <= 0xdf && len >= 2 && (p[1] & 0xc0) == 0x80) {
        *code = ((p[0] & 0x1fu) << 6) | (p[1] & 0x3fu);
        return 2;
    }
    if ((p[0] & 0xf0) == 0xe0 && len >= 3 && (p[1] & 0xc0) == 0x80 && (p[2] & 0xc0) == 0x80) {
        *code = ((p[0] & 0x0fu) << 12) | ((p[1] & 0x3fu) << 6) | (p[2] & 0x3fu);
        return 3;
    }
    if (p[0] >= 0xf0 && p[0] <= 0xf4 && len >= 4 && (p[1] & 0xc0) == 0x80 && (p[2] & 0xc0) == 0x80 &&
        (p[3] & 0xc0) == 0x80) {
        *code = ((p[0] & 0x07u) << 18) | ((p[1] & 0x3fu) << 12) | ((p[2] & 0x3fu) << 6) | (p[3] & 0x3fu);
        return 4;
    }
    return -1;
}

static int FakeWidth(uint32_t code)
{
    fakeCalls++;
    if (code >= 0x4e00 && code <= 0x9fff) return 2;    // CJK ideographs
    if (code >= 0x1f300 && code <= 0x1faff) return 2;  // emoji
    if (code == 0x0301 || code == 0x200d) return 0;    // a combining accent, a joiner
    if (code >= 0xe000 && code <= 0xf8ff) return -1;   // private use: not known
    return 1;
}

// As the C library's UTF-8 locales have it: C1 controls, the line and
// paragraph separators and unassigned code points are not printable, the
// bidirectional controls are (they print as nothing).
static int FakePrintable(uint32_t code)
{
    fakeCalls++;
    if (code >= 0x80 && code <= 0x9f) return 0;
    if (code == 0x2028 || code == 0x2029 || code == 0x0378 || code == 0xfffe) return 0;
    return 1;
}

static const TextOps fakeTextOps = {FakeIsUtf8, FakeDecode, FakeWidth, FakePrintable};

class Quote : public testing::Test {
protected:
    void SetUp() override
    {
        textOps = &fakeTextOps;
        fakeLocale = UTF8;
        fakeCalls = 0;
        ResetQuoting();
    }
    void TearDown() override
    {
        ResetTerminalOps();
        ResetQuoting();
    }
    static std::string Quoted(const std::string& text, int* columns = nullptr)
    {
        char out[4 * 64];
        int cols = 0;
        size_t n = QuoteText(text.data(), text.size(), out, sizeof out, &cols);
        if (columns) *columns = cols;
        return std::string(out, n);
    }
};

struct QuoteCase {
    int locale;
    const char* text;
    const char* quoted;
    int columns;
};

static const QuoteCase quoteCases[] = {
    // Plain names, also with a backslash that reads as no escape.
    {UTF8, "README.TXT", "README.TXT", 10},
    {UTF8, "a b!c", "a b!c", 5},
    {UTF8, "dir\\b.c", "dir\\b.c", 7},
    {UTF8, "end\\", "end\\", 4},
    // C0 controls and DEL: tab, line feed and return by name, others in hex.
    {UTF8, "EVIL\nFAKE.TXT", "EVIL\\nFAKE.TXT", 14},
    {UTF8, "a\rb\tc", "a\\rb\\tc", 7},
    {UTF8, "\x1b]0;x\x07", "\\x1b]0;x\\x07", 12},
    {UTF8, "b\x08s\x7f", "b\\x08s\\x7f", 10},
    {UTF8, "\x01\x1f", "\\x01\\x1f", 8},
    // A backslash that would read as an escape is doubled.
    {UTF8, "a\\nb", "a\\\\nb", 5},
    {UTF8, "a\\x1b", "a\\\\x1b", 6},
    {UTF8, "\\\\", "\\\\\\", 3},
    {UTF8, "\\r\\t", "\\\\r\\\\t", 6},
    {UTF8, "a\\\x1b", "a\\\\\\x1b", 7},
    {UTF8, "a\\\xc2\x9b", "a\\\\\\xc2\\x9b", 11},
    // UTF-8: characters as they are, by their columns; C1 controls and
    // bytes that begin no character in hex.
    {UTF8, "\xc3\x89.TXT", "\xc3\x89.TXT", 5},
    {UTF8, "\xe4\xb8\xad\xe6\x96\x87", "\xe4\xb8\xad\xe6\x96\x87", 4},
    {UTF8, "e\xcc\x81", "e\xcc\x81", 1},
    {UTF8, "\xee\x80\x80", "\xee\x80\x80", 1},
    {UTF8, "x\xc2\x9b" "2J", "x\\xc2\\x9b2J", 11},
    {UTF8, "\xc2\x85", "\\xc2\\x85", 8},
    {UTF8, "\xff\xfe", "\\xff\\xfe", 8},
    {UTF8, "ab\xe4\xb8", "ab\\xe4\\xb8", 10},
    {UTF8, "\xc3", "\\xc3", 4},
    // Characters that reorder or break a line, or that the locale does not
    // print, byte by byte in hex: the bidirectional controls, the line and
    // paragraph separators, an unassigned and a non-character code point.
    {UTF8, "a\xe2\x80\xaetxt.exe", "a\\xe2\\x80\\xaetxt.exe", 20},
    {UTF8, "\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad",
     "\\xe2\\x80\\xaa\\xe2\\x80\\xab\\xe2\\x80\\xac\\xe2\\x80\\xad", 48},
    {UTF8, "\xe2\x81\xa6x\xe2\x81\xa9", "\\xe2\\x81\\xa6x\\xe2\\x81\\xa9", 25},
    {UTF8, "\xe2\x80\xa8\xe2\x80\xa9", "\\xe2\\x80\\xa8\\xe2\\x80\\xa9", 24},
    {UTF8, "\xcd\xb8\xef\xbf\xbe", "\\xcd\\xb8\\xef\\xbf\\xbe", 20},
    {UTF8, "a\\\xe2\x80\xae", "a\\\\\\xe2\\x80\\xae", 15},
    // The implicit direction marks too: U+200E, U+200F and U+061C.
    {UTF8, "\xe2\x80\x8ex\xe2\x80\x8f\xd8\x9c", "\\xe2\\x80\\x8ex\\xe2\\x80\\x8f\\xd8\\x9c", 33},
    // Their neighbours that the locale prints stay: U+2027, U+202F, U+2065,
    // U+206A, U+200D (a joiner, no columns), U+2010 and U+061B.
    {UTF8, "\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
     "\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa", 4},
    {UTF8, "\xe2\x80\x8d\xe2\x80\x90\xd8\x9b", "\xe2\x80\x8d\xe2\x80\x90\xd8\x9b", 2},
    // Emoji joined by a zero-width joiner, with a combining mark.
    {UTF8, "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9" "e\xcc\x81",
     "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9" "e\xcc\x81", 5},
    // A single-byte locale (Latin-1): bytes from 0x80 up as they are, one
    // column each, but for its C1 controls and for a UTF-8 character that
    // a UTF-8 terminal would obey (a C1 control, a reordering character)
    // or that holds a byte from 0x80 to 0x9f; an overlong form is none.
    {LATIN1, "\xc2\x9b\xff", "\\xc2\\x9b\xff", 9},
    {LATIN1, "a\\\x85", "a\\\\\\x85", 7},
    {LATIN1, "\xe4\xb8\xad", "\xe4\xb8\xad", 3},
    {LATIN1, "A\xe2\x80\xaeTXT", "A\\xe2\\x80\\xaeTXT", 16},
    {LATIN1, "\xe0\x82\x9b", "\xe0\\x82\\x9b", 9},
    {LATIN1, "a\\\xff", "a\\\xff", 3},
    {LATIN1, "a\n", "a\\n", 3},
    // The C locale: no byte from 0x80 up is a character of it, so each is
    // judged as above.  The report's lines of the finding, a separator, an
    // isolate, the implicit marks and a C1 control in UTF-8 ...
    {ASCII, "X\x9b" "2J.TXT", "X\\x9b2J.TXT", 11},
    {ASCII, "EVIL\xe2\x80\xaeTXT.EXE", "EVIL\\xe2\\x80\\xaeTXT.EXE", 23},
    {ASCII, "\xe2\x80\xa8\xe2\x81\xa6\xe2\x80\x8e\xd8\x9c\xc2\x85",
     "\\xe2\\x80\\xa8\\xe2\\x81\\xa6\\xe2\\x80\\x8e\\xd8\\x9c\\xc2\\x85", 52},
    // ... UTF-8 characters with a byte from 0x80 to 0x9f whole (U+00C9,
    // U+20AC, U+1F600), a stray one alone, and the others as they are
    // (U+00E9, U+4E2D, a lone lead byte before a steering character).
    {ASCII, "\xc3\x89\xe2\x82\xac\xf0\x9f\x98\x80", "\\xc3\\x89\\xe2\\x82\\xac\\xf0\\x9f\\x98\\x80", 36},
    {ASCII, "\xe2\x80", "\xe2\\x80", 5},
    {ASCII, "\xc3\xa9\xe4\xb8\xad\xff", "\xc3\xa9\xe4\xb8\xad\xff", 6},
    {ASCII, "\xe2\xe2\x80\xae", "\xe2\\xe2\\x80\\xae", 13},
    // A double-byte locale (Shift-JIS): bytes from 0x80 to 0x9f that lead
    // or trail one of its characters are no controls and stay, also where
    // a UTF-8 terminal would read a control (E2 80 AE, C2 9B); the ASCII
    // trail byte '\' of 0x95 0x5c keeps its own rule.  One from 0x80 to
    // 0x9f that begins no character of it, and a UTF-8 control around no
    // character of it, are escaped.
    {SJIS, "\x88\x9f\x83\x41\xe2\x80\xae", "\x88\x9f\x83\x41\xe2\x80\xae", 7},
    {SJIS, "\xc2\x9b\x4a", "\xc2\x9b\x4a", 3},
    {SJIS, "\x95\x5cn", "\x95\\\\n", 4},
    {SJIS, "X\x9b" "2J\x80", "X\\x9b2J\\x80", 11},
    {SJIS, "\xc2\x9b" "2", "\\xc2\\x9b2", 9},
    {SJIS, "\xb1\xa0", "\xb1\xa0", 2},
};

TEST_F(Quote, TableOfNames)
{
    for (const QuoteCase& c : quoteCases) {
        fakeLocale = c.locale;
        ResetQuoting();
        int columns = -1;
        EXPECT_EQ(Quoted(c.text, &columns), c.quoted) << "locale " << c.locale << ", text " << c.text;
        EXPECT_EQ(columns, c.columns) << "locale " << c.locale << ", text " << c.text;
        EXPECT_EQ(QuotedColumns(c.text), c.columns) << c.text;
    }
}

// What a journal writer asks of a character: its length when the report
// shows it as it is, else 0; the answer agrees with QuoteText.
TEST_F(Quote, ShownCharLengthAgreesWithTheReport)
{
    static const struct {
        int locale;
        const char* text;
        int length;
    } rows[] = {
        {UTF8, "\xc3\x89x", 2},
        {UTF8, "\xe4\xb8\xad", 3},
        {UTF8, "\xf0\x9f\x91\xa8", 4},
        {UTF8, "\xe2\x80\x8d", 3},       // a zero-width joiner
        {UTF8, "\xcc\x81", 2},            // a combining accent
        {UTF8, "\xe2\x80\xae", 0},       // a bidirectional control
        {UTF8, "\xe2\x81\xa9", 0},
        {UTF8, "\xe2\x80\x8e", 0},       // the implicit marks
        {UTF8, "\xe2\x80\x8f", 0},
        {UTF8, "\xd8\x9c", 0},
        {UTF8, "\xd8\x9b", 2},            // beside one: an Arabic semicolon
        {UTF8, "\xe2\x80\xa9", 0},       // the paragraph separator
        {UTF8, "\xcd\xb8", 0},            // unassigned
        {UTF8, "\xc2\x85", 0},            // a C1 control
        {UTF8, "\xe4\xb8", 0},            // cut short
        {UTF8, "\xff", 0},
        {UTF8, "A", 0},                     // ASCII is the caller's to decide
        {UTF8, "\\", 0},
        {LATIN1, "\xc3\x89", 0},          // only a UTF-8 locale keeps characters
        {ASCII, "\xc3\xa9", 0},
    };
    for (const auto& row : rows) {
        fakeLocale = row.locale;
        ResetQuoting();
        std::string text = row.text;
        EXPECT_EQ(ShownCharLength(text.data(), text.size()), row.length) << text;
        if (row.locale == UTF8 && static_cast<unsigned char>(text[0]) >= 0x80) {
            size_t n = row.length ? static_cast<size_t>(row.length) : text.size();
            EXPECT_EQ(Quoted(text.substr(0, n)) == text.substr(0, n), row.length > 0) << text;
        }
    }
}

TEST_F(Quote, PlainNameAsksTheLocaleNothing)
{
    EXPECT_EQ(Quoted("Some Plain-Name_1.TXT"), "Some Plain-Name_1.TXT");
    EXPECT_EQ(Quoted("back\\slash"), "back\\slash");
    EXPECT_EQ(fakeCalls, 0);
    // The first byte from 0x80 up asks once what the locale is.
    Quoted("\xc3\x89");
    Quoted("\xc3\x89");
    EXPECT_EQ(fakeCalls, 1 + 2 * 3);
}

TEST_F(Quote, OutputIsBoundedAndNeverCutsAnEscape)
{
    char out[6];
    memset(out, '#', sizeof out);
    // Room for one escape and a half: only the whole one is written.
    EXPECT_EQ(QuoteText("\x1b\x1b", 2, out, 6, nullptr), 4u);
    EXPECT_EQ(std::string(out, 4), "\\x1b");
    EXPECT_EQ(out[4], '#');
    // A C1 control is written whole or not at all.
    EXPECT_EQ(QuoteText("ab\xc2\x9b", 4, out, 6, nullptr), 2u);
    // A character is never cut either, nor the escapes of a UTF-8
    // character in the C locale.
    EXPECT_EQ(QuoteText("abcd\xe4\xb8\xad", 7, out, 6, nullptr), 4u);
    fakeLocale = ASCII;
    ResetQuoting();
    EXPECT_EQ(QuoteText("ab\xc3\x89", 4, out, 6, nullptr), 2u);
    // A plain name longer than the room is cut at the room.
    EXPECT_EQ(QuoteText("abcdefgh", 8, out, 6, nullptr), 6u);
    EXPECT_EQ(std::string(out, 6), "abcdef");
}

TEST_F(Quote, EveryByteAloneStaysWithinTheGrowth)
{
    // The buffers of the report are sized by QUOTE_GROWTH.
    for (int locale : {LATIN1, UTF8, ASCII}) {
        fakeLocale = locale;
        ResetQuoting();
        for (int b = 1; b < 256; b++) {
            char text[3] = {'\\', static_cast<char>(b), static_cast<char>(b)};
            char out[3 * QUOTE_GROWTH];
            EXPECT_LE(QuoteText(text, 3, out, sizeof out, nullptr), sizeof out) << b;
            EXPECT_EQ(QuoteText(text, 3, out, sizeof out, nullptr) > 3,
                      b < 0x20 || b == 0x7f || b == '\\' || b == 'n' || b == 'r' || b == 't' ||
                          b == 'x' || (locale == UTF8 && b >= 0x80) || (b >= 0x80 && b <= 0x9f))
                << "locale " << locale << ", byte " << b;
        }
    }
}

TEST_F(Quote, OutLineCutsWhatDoesNotFit)
{
    static OutLine line;
    line.used = 0;
    std::string name(NAME_MAX_LEN, '\x1b');
    for (int i = 0; i < 40; i++) line.PutQuoted(name.c_str());
    EXPECT_LE(line.used, sizeof line.text);
    EXPECT_EQ(line.used % 4, 0u);
    line.Put("tail");
    EXPECT_LE(line.used, sizeof line.text);
}

TEST_F(Quote, EveryNameReadsBackAsItself)
{
    // Names drawn from the bytes that meet in escapes: backslashes, escape
    // letters, hex digits, controls, parts of characters, of C1 controls,
    // of the direction marks and of Shift-JIS characters.
    static const char alphabet[] = {'\\', 'n', 'r', 't', 'x', '1', 'b', 'A', '\n', '\x1b', '\x7f',
                                    '\xc2', '\x9b', '\xc3', '\xa9', '\xe4', '\xb8', '\xad', '\xff',
                                    '\xe2', '\x80', '\xae', '\xa8', '\x81', '\xa6', '\x8e', '\xd8',
                                    '\x9c', '\x88', '\x9f', '\xf0'};
    unsigned seed = 12345;
    for (int locale : {LATIN1, UTF8, ASCII, SJIS}) {
        fakeLocale = locale;
        ResetQuoting();
        for (int round = 0; round < 20000; round++) {
            std::string name;
            seed = seed * 1103515245u + 12345u;
            size_t len = (seed >> 16) % 9;
            for (size_t i = 0; i < len; i++) {
                seed = seed * 1103515245u + 12345u;
                name += alphabet[(seed >> 16) % sizeof alphabet];
            }
            ASSERT_EQ(reference::Unquote(Quoted(name)), name) << "locale " << locale << ", quoted " << Quoted(name);
        }
    }
}
