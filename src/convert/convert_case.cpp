// The case rule for one name part.
//
// A part is scanned once to learn which letter cases it holds and whether it
// is already in capitalised form (the first character of the part, or of
// each word with moreMixed, not a lower-case letter, every other letter
// lower-case).  The target case and the force switch then decide whether
// the part is rewritten.  The rule works on characters: an ASCII byte is
// judged on the spot; any other character (a national letter of the code
// page, a UTF-8 sequence, a double-byte character) is read whole through the
// national tables, changes case only into a form of its own length, and the
// second byte of a double-byte character is never taken for a letter.
#include <cstring>

#include "convert/process_entry.h"

#include "match/match.h"
#include "run/settings.h"

bool capitalisedSoFar;
bool noLowerSeen;
bool noUpperSeen;

namespace {

// Whether the byte c is taken by itself, on the ASCII fast path: no lead
// byte of a double-byte character, no part of a multi-byte sequence.
bool IsAsciiChar(unsigned char c) { return c < 0x80 && !IsLeadByte(c); }

// Case of the character at s (NLS_*) and its length in *len.
int CaseAt(const char* s, int* len)
{
    auto c = static_cast<unsigned char>(*s);
    if (IsAsciiChar(c)) {
        *len = 1;
        return c >= 'A' && c <= 'Z' ? NLS_UPPER : c >= 'a' && c <= 'z' ? NLS_LOWER : NLS_NO_CASE;
    }
    NlsChar ch;
    ReadCharAt(s, &ch);
    *len = ch.len;
    return ch.kind;
}

// Turns the character at s into its other case when it is of case from;
// returns its length.
int ChangeCase(char* s, int from)
{
    auto c = static_cast<unsigned char>(*s);
    if (IsAsciiChar(c)) {
        if (from == NLS_UPPER && c >= 'A' && c <= 'Z') *s = static_cast<char>(c + 0x20);
        if (from == NLS_LOWER && c >= 'a' && c <= 'z') *s = static_cast<char>(c - 0x20);
        return 1;
    }
    NlsChar ch;
    ReadCharAt(s, &ch);
    if (ch.kind == from) memcpy(s, ch.other, static_cast<size_t>(ch.len));
    return ch.len;
}

// '.', ' ', '!' and line feed end a word and hold no position in one.
bool IsWordSeparator(unsigned char c) { return c == '.' || c == ' ' || c == '!' || c == '\n'; }

void ChangeAll(char* part, int from)
{
    for (char* s = part; *s;) s += ChangeCase(s, from);
}

// Capitalises the first character of the part that is not a separator, or
// with wordByWord the first character of every word.
void Capitalise(char* part, bool wordByWord)
{
    bool atWordStart = true;
    for (char* s = part; *s;) {
        if (IsWordSeparator(static_cast<unsigned char>(*s))) {
            if (wordByWord) atWordStart = true;
            s++;
            continue;
        }
        int len = atWordStart ? ChangeCase(s, NLS_LOWER) : CharLen(s);
        atWordStart = false;
        s += len;
    }
}

}  // namespace

int ConvertCase(char* part, int enabled, int* letteredParts)
{
    noLowerSeen = true;
    noUpperSeen = true;
    if (!enabled || !part[0]) return 0;

    // Scan: p is the position within the word (moreMixed) or the part,
    // counted in characters.
    int p = 0;
    for (const char* s = part; *s;) {
        unsigned char c = static_cast<unsigned char>(*s);
        if (IsWordSeparator(c)) {
            if (settings.moreMixed) p = 0;
            s++;
            continue;
        }
        int len;
        int kind = CaseAt(s, &len);
        if (kind == NLS_UPPER) {
            noUpperSeen = false;
            if (p != 0) capitalisedSoFar = false;
        } else if (kind == NLS_LOWER) {
            noLowerSeen = false;
            if (p == 0) capitalisedSoFar = false;
        }
        p++;
        s += len;
    }
    if (noLowerSeen && noUpperSeen) return 0;
    (*letteredParts)++;

    if (settings.toLower) {
        if (!noLowerSeen && !(settings.force && !noUpperSeen)) return 0;
        ChangeAll(part, NLS_UPPER);
        return 1;
    }
    if (settings.toUpper) {
        if (!noUpperSeen && !(settings.force && !noLowerSeen)) return 0;
        ChangeAll(part, NLS_LOWER);
        return 1;
    }
    // Mixed: a part holding both cases is left alone unless forced, and so is
    // a name that is capitalised so far.
    if (!noLowerSeen && !noUpperSeen && !settings.force) return 0;
    if (capitalisedSoFar) return 0;
    ChangeAll(part, NLS_UPPER);
    Capitalise(part, settings.moreMixed != 0);
    return 1;
}

bool AcceptsConversion(int letteredParts, int convertedParts)
{
    if (convertedParts == 0) return false;
    return settings.partsChosen || settings.force || letteredParts == convertedParts;
}
