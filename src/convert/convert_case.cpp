// The case rule for one name part.
//
// A part is scanned once to learn which letter cases it holds and whether it
// is already in capitalised form (the first byte of the part, or of each word
// with moreMixed, not a lower-case letter, every other letter lower-case).
// The target case and the force switch then decide whether the part is
// rewritten.  Only the ASCII letters change: every other byte, each byte
// from 0x80 up included, has no case, so a multi-byte character is never
// touched.
#include "convert/process_entry.h"

#include "run/settings.h"

bool capitalisedSoFar;
bool noLowerSeen;
bool noUpperSeen;

static bool IsUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
static bool IsLower(unsigned char c) { return c >= 'a' && c <= 'z'; }

// '.', ' ', '!' and line feed end a word and hold no position in one.
static bool IsWordSeparator(unsigned char c) { return c == '.' || c == ' ' || c == '!' || c == '\n'; }

static void ToLowerAll(char* part)
{
    for (char* s = part; *s; s++) {
        if (IsUpper(static_cast<unsigned char>(*s))) *s = static_cast<char>(*s + 0x20);
    }
}

static void ToUpperAll(char* part)
{
    for (char* s = part; *s; s++) {
        if (IsLower(static_cast<unsigned char>(*s))) *s = static_cast<char>(*s - 0x20);
    }
}

// Capitalises the first byte of the part that is not a separator, or with
// wordByWord the first byte of every word.
static void Capitalise(char* part, bool wordByWord)
{
    bool atWordStart = true;
    for (char* s = part; *s; s++) {
        unsigned char c = static_cast<unsigned char>(*s);
        if (IsWordSeparator(c)) {
            if (wordByWord) atWordStart = true;
            continue;
        }
        if (atWordStart && IsLower(c)) *s = static_cast<char>(c - 0x20);
        atWordStart = false;
    }
}

int ConvertCase(char* part, int enabled, int* letteredParts)
{
    noLowerSeen = true;
    noUpperSeen = true;
    if (!enabled || !part[0]) return 0;

    // Scan: p is the position within the word (moreMixed) or the part.
    int p = 0;
    for (const char* s = part; *s; s++) {
        unsigned char c = static_cast<unsigned char>(*s);
        if (IsWordSeparator(c)) {
            if (settings.moreMixed) p = 0;
            continue;
        }
        if (IsUpper(c)) {
            noUpperSeen = false;
            if (p != 0) capitalisedSoFar = false;
        } else if (IsLower(c)) {
            noLowerSeen = false;
            if (p == 0) capitalisedSoFar = false;
        }
        p++;
    }
    if (noLowerSeen && noUpperSeen) return 0;
    (*letteredParts)++;

    if (settings.toLower) {
        if (!noLowerSeen && !(settings.force && !noUpperSeen)) return 0;
        ToLowerAll(part);
        return 1;
    }
    if (settings.toUpper) {
        if (!noUpperSeen && !(settings.force && !noLowerSeen)) return 0;
        ToUpperAll(part);
        return 1;
    }
    // Mixed: a part holding both cases is left alone unless forced, and so is
    // a name that is capitalised so far.
    if (!noLowerSeen && !noUpperSeen && !settings.force) return 0;
    if (capitalisedSoFar) return 0;
    ToLowerAll(part);
    Capitalise(part, settings.moreMixed != 0);
    return 1;
}

bool AcceptsConversion(int letteredParts, int convertedParts)
{
    if (convertedParts == 0) return false;
    return settings.partsChosen || settings.force || letteredParts == convertedParts;
}
