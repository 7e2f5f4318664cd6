// The one way a name, path or long name reaches standard output or standard
// error: bytes that a terminal would obey are shown as visible escapes, so
// that a name can neither forge report lines nor steer the terminal.
#pragma once

#include <cstddef>

#include "platform/platform.h"

// The quoted form is at most this many times as long as the text.
constexpr size_t QUOTE_GROWTH = 4;

// Writes the quoted form of the len bytes at text to out, which holds size
// bytes (no terminator is added), and returns the number of bytes written;
// with out null nothing is written and only the columns are counted.
// An escape or a character is never cut: writing stops before the first
// one that would not fit.  When columns is not null, the columns the
// written text takes on a terminal are added to it.
//
// The form: a tab, line feed and carriage return are written as \t, \n and
// \r; every other C0 control byte and DEL as \x and two lower-case hex
// digits; so is each byte of a character that the locale does not call
// printable (C1 controls U+0080 to U+009F, code points it does not know),
// of a bidirectional control (explicit: U+202A to U+202E, U+2066 to
// U+2069; implicit: U+200E, U+200F, U+061C) and of the line and paragraph
// separators U+2028 and U+2029, and in a UTF-8 locale each byte that
// begins no valid character.  In any other locale the same goes for bytes
// that a UTF-8 terminal reads as a C1 control (C2 80 to C2 9F), a
// bidirectional control or a separator, and for every byte from 0x80 to
// 0x9F (with the other bytes of a UTF-8 character it is part of), unless
// they belong to a character of two bytes or more in the locale (a
// Shift-JIS or EUC-KR character), which is left as it is.  A
// backslash is written twice when what follows it would otherwise read as
// an escape: another backslash, n, r, t, x, or a byte written as an
// escape.  Everything else is written as it is (joiners, combining marks,
// emoji and wide characters too), so a name without such bytes is
// unchanged.
size_t QuoteText(const char* text, size_t len, char* out, size_t size, int* columns);

// For a writer of names other than the report (the journal) that keeps
// what the report shows as it is: in a UTF-8 locale, the length in bytes
// (2 to 4) of the valid character that begins at p, of the len bytes
// there, when QuoteText writes it as it is; 0 when it is written as
// escapes, when the bytes begin no valid character, when p is ASCII (each
// writer has its own rule for those bytes), and in any other locale.
int ShownCharLength(const char* p, size_t len);

// The columns the quoted form of the string takes on a terminal.
int QuotedColumns(const char* text);

// Forgets what the locale was found to be, for tests that change it.
void ResetQuoting();

// A line put together piece by piece and written at once.  It holds a whole
// path in quoted form and a little more; a piece that would not fit is cut.
struct OutLine {
    char text[QUOTE_GROWTH * PATH_BUF + 1024];
    size_t used = 0;
    // Adds bytes as they are.
    void Put(const char* part, size_t length);
    void Put(const char* part);
    // Adds the quoted form of name and returns the columns it takes.
    int PutQuoted(const char* name);
};
