// The wildcard matcher in its two styles, and the national-language tables.
#pragma once

#include "platform/platform.h"

constexpr unsigned MATCH_STYLE_POSIX = 0;
constexpr unsigned MATCH_STYLE_OS2 = 1;
constexpr unsigned MATCH_PATHNAME = 0x20;
constexpr unsigned MATCH_PERIOD = 0x40;
constexpr unsigned MATCH_IGNORECASE = 0x80;
constexpr unsigned MATCH_PATHPREFIX = 0x100;

// Matches name against pattern.  Returns 0 for a match, 1 for no match and
// 2 when the pattern or the name is malformed.  Reads both strings in place
// and allocates nothing.
int MatchName(const char* pattern, const char* name, unsigned flags);

// The national tables, written once by LoadNationalTables and read-only
// afterwards (tests may write them directly, then reload).
extern unsigned char leadByteTable[256];   // non-zero for a lead byte
extern unsigned char upperCaseMap[256];
extern unsigned char lowerCaseMap[256];

// Fills the three tables from the platform's national-language data: lead
// bytes first, then the upper-case map, then the lower-case map built from it.
void LoadNationalTables();

// Rebuilds the lower-case map from upperCaseMap (the last step of loading).
void BuildLowerCaseMap();

// Whether c is a lead byte of a double-byte character.
inline bool IsLeadByte(unsigned char c) { return leadByteTable[c] != 0; }

// ---- Characters ----------------------------------------------------------
//
// A name is a string of characters: one byte, a lead byte and the byte
// after it, in a UTF-8 locale one to four bytes of one sequence, or in any
// other multibyte locale (GB18030, EUC-JP) whatever the locale's decoder
// takes, up to NLS_CHAR_MAX bytes.  A byte below 0x80 that no lead byte
// comes before is a character of its own in every locale.  The ASCII
// letters pair up in every locale; every other letter, and every
// multi-byte character, is answered by the locale through the platform.

// Whether names are read as UTF-8; set by LoadNationalTables (tests may set
// it directly, with a UTF-8 locale in force).
extern bool utf8Names;

// Whether names are read by the locale's decoder (NLS_MULTIBYTE): there a
// byte from 0x80 up may begin a character of two to four bytes whose later
// bytes can look like ASCII letters, digits or '\'.  Set by
// LoadNationalTables (tests may set it directly, with such a locale or a
// fake of it in force).
extern bool decodedNames;

// Case (NLS_*) and other-case form of each byte above 127 taken alone, for
// single-byte and double-byte code pages; built once by LoadNationalTables.
// A byte of no case has kind NLS_NO_CASE and its other form is not read.
extern unsigned char byteCaseKind[256];
extern unsigned char byteOtherCase[256];

// Length of the UTF-8 sequence that begins at s, reading at most avail
// bytes (and none past a terminator): 1 to 4, or 1 when the bytes are
// invalid or cut short.
int Utf8CharLen(const char* s, int avail = NLS_CHAR_MAX);

// Length of the character that begins at s in a decoded locale, reading at
// most avail bytes (and none past a terminator): 1 to NLS_CHAR_MAX, or 1
// when the bytes are invalid or cut short.
int DecodedCharLen(const char* s, int avail = NLS_CHAR_MAX);

// CharLen for the character at s of a span with avail bytes left (at least
// 1), which need not be terminated: no byte past the span is read.
int CharLenWithin(const char* s, int avail);

// Length in bytes of the character at s, which is not the terminator: 2 for
// a lead byte followed by a byte other than the terminator; in UTF-8 the
// length of its sequence; in a decoded locale what the decoder takes;
// otherwise 1.  ASCII costs one table look-up.
inline int CharLen(const char* s)
{
    auto c = static_cast<unsigned char>(s[0]);
    if (leadByteTable[c]) return s[1] ? 2 : 1;
    if (c < 0x80) return 1;
    if (utf8Names) return Utf8CharLen(s);
    return decodedNames ? DecodedCharLen(s) : 1;
}

// CharLen for finding the bytes that shape a path ('/', '\', '.', ':'):
// a UTF-8 sequence is taken a byte at a time, which finds the same bytes,
// as none of its bytes is ASCII, and asks the locale nothing.
inline int StepLen(const char* s)
{
    auto c = static_cast<unsigned char>(s[0]);
    if (leadByteTable[c]) return s[1] ? 2 : 1;
    if (c < 0x80 || !decodedNames) return 1;
    return DecodedCharLen(s);
}

// Reads the character at s (not the terminator) into ch: its length as
// CharLen gives it, its code point, its case and its other-case form, which
// is always as long as the character and reads as one character again.
// Bytes that form no valid character have no case; in UTF-8 such a byte b
// has the code 0xDC00 + b, which no valid character has.
void ReadCharAt(const char* s, NlsChar* ch);

// Whether the characters at a and b, both len bytes long, are equal once
// upper-case letters are taken in their lower-case form.
bool SameCharIgnoringCase(const char* a, const char* b, int len);
