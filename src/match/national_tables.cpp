// The national-language tables: which bytes lead a double-byte character,
// and the upper- and lower-case forms of every byte, taken once at start-up
// from the platform's data for the current country and code page; and the
// character questions built on them (length, case, other-case form).  A
// single byte is answered from the tables; only a multi-byte character
// asks the platform, so ASCII names never leave this file.
#include <cstring>

#include "match/match.h"
#include "platform/platform.h"

unsigned char leadByteTable[256];
unsigned char upperCaseMap[256];
unsigned char lowerCaseMap[256];
bool utf8Names;
bool decodedNames;
unsigned char byteCaseKind[256];
unsigned char byteOtherCase[256];

void BuildLowerCaseMap()
{
    for (int b = 0; b < 256; b++) lowerCaseMap[b] = static_cast<unsigned char>(b);
    // Ascending, so that of several bytes with one upper-case form the
    // highest becomes its lower-case form.
    for (int b = 0; b < 256; b++) {
        if (upperCaseMap[b] != b) lowerCaseMap[upperCaseMap[b]] = static_cast<unsigned char>(b);
    }
    // The ASCII letters pair up whatever the code page says.
    for (int b = 'A'; b <= 'Z'; b++) lowerCaseMap[b] = static_cast<unsigned char>(b - 'A' + 'a');
}

// Asks the platform once for every byte above 127 that is a character of
// its own: in a single-byte code page these are the national letters.  A
// byte never turns into ASCII or into a lead byte, so that the ASCII rules
// and the character boundaries of a name hold after any case change.
static void BuildByteCases()
{
    const int coding = QueryNameCoding();
    utf8Names = coding == NLS_UTF8;
    decodedNames = coding == NLS_MULTIBYTE;
    memset(byteCaseKind, 0, sizeof byteCaseKind);
    for (int b = 0; b < 256; b++) byteOtherCase[b] = static_cast<unsigned char>(b);
    // There a byte above 127 alone is no letter: it begins a longer
    // character or is invalid.
    if (utf8Names || decodedNames) return;
    for (int b = 0x80; b < 256; b++) {
        if (IsLeadByte(static_cast<unsigned char>(b))) continue;
        const char c = static_cast<char>(b);
        NlsChar ch;
        if (ReadNlsChar(&c, 1, &ch) != 0 || ch.len != 1) continue;
        byteCaseKind[b] = static_cast<unsigned char>(ch.kind);
        unsigned char other = ch.other[0];
        if (other >= 0x80 && !IsLeadByte(other)) byteOtherCase[b] = other;
    }
}

void LoadNationalTables()
{
    memset(leadByteTable, 0, sizeof leadByteTable);
    unsigned char ranges[12];
    if (QueryLeadByteRanges(ranges) == 0) {
        for (int i = 0; i < 6; i++) {
            int low = ranges[2 * i];
            int high = ranges[2 * i + 1];
            if (low == 0 && high == 0) break;
            for (int b = low; b <= high; b++) leadByteTable[b] = 1;
        }
    }

    // A failed case mapping leaves the identity, even if it wrote part of
    // its table before failing.
    unsigned char mapped[256];
    for (int b = 0; b < 256; b++) {
        upperCaseMap[b] = static_cast<unsigned char>(b);
        mapped[b] = static_cast<unsigned char>(b);
    }
    if (MapCaseTable(mapped) == 0) memcpy(upperCaseMap, mapped, sizeof upperCaseMap);

    BuildLowerCaseMap();
    BuildByteCases();
}

// How many bytes from s a character can take: up to NLS_CHAR_MAX and
// avail, none past a terminator.
static int BytesAvailable(const char* s, int avail)
{
    int max = 1;
    while (max < NLS_CHAR_MAX && max < avail && s[max]) max++;
    return max;
}

int Utf8CharLen(const char* s, int avail)
{
    const int max = BytesAvailable(s, avail);
    NlsChar ch;
    if (ReadNlsChar(s, max, &ch) != 0 || ch.len < 1 || ch.len > max) return 1;
    return ch.len;
}

int DecodedCharLen(const char* s, int avail)
{
    const int max = BytesAvailable(s, avail);
    const int len = QueryCharLength(s, max);
    return len >= 1 && len <= max ? len : 1;
}

int CharLenWithin(const char* s, int avail)
{
    const auto c = static_cast<unsigned char>(s[0]);
    if (avail < 2) return 1;
    if (IsLeadByte(c)) return s[1] ? 2 : 1;
    if (c < 0x80) return 1;
    if (utf8Names) return Utf8CharLen(s, avail);
    return decodedNames ? DecodedCharLen(s, avail) : 1;
}

// The single byte c as a character: the ASCII letters pair up in every
// locale, a byte above 127 is looked up in the byte tables.
static void ReadByteChar(unsigned char c, NlsChar* ch)
{
    ch->len = 1;
    ch->code = c;
    ch->kind = NLS_NO_CASE;
    ch->other[0] = c;
    if (c >= 'A' && c <= 'Z') {
        ch->kind = NLS_UPPER;
        ch->other[0] = static_cast<unsigned char>(c + 0x20);
    } else if (c >= 'a' && c <= 'z') {
        ch->kind = NLS_LOWER;
        ch->other[0] = static_cast<unsigned char>(c - 0x20);
    } else if (c >= 0x80) {
        // In UTF-8 or a decoded locale a byte above 127 that stands alone
        // is invalid.
        if (utf8Names || decodedNames) ch->code = 0xDC00u + c;
        ch->kind = byteCaseKind[c];
        if (ch->kind != NLS_NO_CASE) ch->other[0] = byteOtherCase[c];
    }
}

void ReadCharAt(const char* s, NlsChar* ch)
{
    const auto c = static_cast<unsigned char>(s[0]);
    if (IsLeadByte(c) && s[1]) {
        ch->len = 2;
        ch->kind = NLS_NO_CASE;
        memcpy(ch->other, s, 2);
        NlsChar read;
        if (ReadNlsChar(s, 2, &read) != 0 || read.len != 2) {
            // A pair that the locale cannot read: a character without case
            // whose code tells it from every valid one.
            ch->code = 0xDC00u + c;
            return;
        }
        ch->code = read.code;
        ch->kind = read.kind;
        // The other form must be a double-byte character too, so that the
        // characters after it keep their places.
        if (IsLeadByte(read.other[0]) && read.other[1]) memcpy(ch->other, read.other, 2);
        return;
    }
    if ((utf8Names || decodedNames) && c >= 0x80) {
        // One decoding gives length, case and other form together.  An
        // invalid or cut sequence is a byte of its own, of no case.
        const int max = BytesAvailable(s, NLS_CHAR_MAX);
        if (ReadNlsChar(s, max, ch) == 0 && ch->len > 1 && ch->len <= max) return;
    }
    ReadByteChar(c, ch);
}

bool SameCharIgnoringCase(const char* a, const char* b, int len)
{
    NlsChar ca, cb;
    ReadCharAt(a, &ca);
    ReadCharAt(b, &cb);
    const unsigned char* fa = ca.kind == NLS_UPPER ? ca.other : reinterpret_cast<const unsigned char*>(a);
    const unsigned char* fb = cb.kind == NLS_UPPER ? cb.other : reinterpret_cast<const unsigned char*>(b);
    return memcmp(fa, fb, static_cast<size_t>(len)) == 0;
}
