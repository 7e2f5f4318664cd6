// The case rule for one name part.
//
// A part is scanned once to learn which letter cases it holds and whether it
// is already in capitalised form (the first character of the part, or of
// each word with moreMixed, in its title-case form, every other letter
// lower-case).  The target case and the force switch then decide whether
// the part is rewritten.  The rule works on characters: an ASCII byte is
// judged on the spot.  In a UTF-8 locale any other character takes
// Unicode's full case mappings, so that a part may grow or shrink (ß to SS,
// ẞ to ß); in every other locale it is read whole through the national
// tables (a national letter of the code page, a double-byte character, a
// GB18030 or EUC-JP character of up to four bytes), changes case only into
// a form of its own length, and no later byte of such a character is ever
// taken for a letter.
#include <cstring>

#include "convert/process_entry.h"

#include "match/match.h"
#include "match/unicode_case.h"
#include "run/options.h"


namespace {

// Byte classes of the ASCII fast path, one table look-up per byte.  A byte
// from 0x80 up starts a character that only the national tables can judge.
constexpr unsigned char BYTE_UPPER = NLS_UPPER;
constexpr unsigned char BYTE_LOWER = NLS_LOWER;
constexpr unsigned char BYTE_SEPARATOR = 4;   // '.', ' ', '!', line feed
constexpr unsigned char BYTE_WIDE = 8;

struct ByteClasses {
    unsigned char of[256];
    constexpr ByteClasses() : of()
    {
        for (int c = 'A'; c <= 'Z'; c++) of[c] = BYTE_UPPER;
        for (int c = 'a'; c <= 'z'; c++) of[c] = BYTE_LOWER;
        // '.', ' ', '!' and line feed end a word and hold no position in one.
        of[int{'.'}] = of[int{' '}] = of[int{'!'}] = of[int{'\n'}] = BYTE_SEPARATOR;
        for (int c = 0x80; c < 256; c++) of[c] = BYTE_WIDE;
    }
};
constexpr ByteClasses kByte;

unsigned char ClassOf(const char* s) { return kByte.of[static_cast<unsigned char>(*s)]; }

// ---- Names of ASCII bytes only -------------------------------------------

[[gnu::always_inline]] inline void AsciiChangeAll(char* part, unsigned char from)
{
    for (char* s = part; *s; s++) {
        if (ClassOf(s) == from) *s = static_cast<char>(*s ^ 0x20);
    }
}

void AsciiCapitalise(char* part, bool wordByWord)
{
    bool atWordStart = true;
    for (char* s = part; *s; s++) {
        unsigned char c = ClassOf(s);
        if (c == BYTE_SEPARATOR) {
            if (wordByWord) atWordStart = true;
            continue;
        }
        if (atWordStart && c == BYTE_LOWER) *s = static_cast<char>(*s ^ 0x20);
        atWordStart = false;
    }
}

// ---- Names with other characters ---------------------------------------------

// Case of the character at s (NLS_*) and its length in *len.
int CaseAt(const char* s, int* len)
{
    if (!(ClassOf(s) & BYTE_WIDE)) {
        *len = 1;
        return ClassOf(s) & (BYTE_UPPER | BYTE_LOWER);
    }
    NlsChar ch;
    ReadCharAt(s, &ch);
    *len = ch.len;
    return ch.kind;
}

// Turns the character at s into its other-case form when it is a letter of
// case from; returns its length.  The form is as long as the character.
int ChangeCase(char* s, int from)
{
    if (!(ClassOf(s) & BYTE_WIDE)) {
        if (ClassOf(s) == from) *s = static_cast<char>(*s ^ 0x20);
        return 1;
    }
    NlsChar ch;
    ReadCharAt(s, &ch);
    if (ch.kind == from) memcpy(s, ch.other, static_cast<size_t>(ch.len));
    return ch.len;
}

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
        if (ClassOf(s) == BYTE_SEPARATOR) {
            if (wordByWord) atWordStart = true;
            s++;
            continue;
        }
        int len = atWordStart ? ChangeCase(s, NLS_LOWER) : CharLen(s);
        atWordStart = false;
        s += len;
    }
}

// What the scan of a part found.
struct PartScan {
    bool upperSeen;
    bool lowerSeen;
    bool capitalised;   // capitalisedSoFar after the part
    bool titleSeen;     // a title-case letter, of neither case but a letter
};

// Notes one character of case kind at position p of its word or part.
inline void NoteCase(PartScan* scan, int kind, int p)
{
    if (kind == NLS_UPPER) {
        scan->upperSeen = true;
        if (p != 0) scan->capitalised = false;
    } else if (kind == NLS_LOWER) {
        scan->lowerSeen = true;
        if (p == 0) scan->capitalised = false;
    }
}

// What a part turns into: the letters of case from change case, and with
// capitalise the first character of the part or of every word is then
// upper-cased.
struct Rewrite {
    int from;
    bool capitalise;
};

// Steps 4 to 6 of the rule, once the part is scanned: sets the flags and
// the counter, and returns 1 with *rewrite filled when the target case and
// force ask for a rewrite, else 0.  Kept inline so that an ASCII part is
// judged without a call.
[[gnu::always_inline]] inline int JudgePart(const CaseRule& rule, CaseState& state, const PartScan& scan,
                                            int* letteredParts, Rewrite* rewrite)
{
    state.noUpperSeen = !scan.upperSeen;
    state.noLowerSeen = !scan.lowerSeen;
    state.capitalisedSoFar = scan.capitalised;
    const bool noUpperSeen = state.noUpperSeen, noLowerSeen = state.noLowerSeen;
    if (noLowerSeen && noUpperSeen && !scan.titleSeen) return 0;
    (*letteredParts)++;

    int from;   // the case whose letters change
    bool capitalise = false;
    if (rule.mode == CaseMode::Lower) {
        if (!noLowerSeen && !(rule.force && !noUpperSeen)) return 0;
        from = NLS_UPPER;
    } else if (rule.mode == CaseMode::Upper) {
        if (!noUpperSeen && !(rule.force && !noLowerSeen)) return 0;
        from = NLS_LOWER;
    } else {
        // Mixed: a part holding both cases is left alone unless forced, and
        // so is a name that is capitalised so far.
        if (!noLowerSeen && !noUpperSeen && !rule.force) return 0;
        if (state.capitalisedSoFar) return 0;
        from = NLS_UPPER;
        capitalise = true;
    }
    *rewrite = {from, capitalise};
    return 1;
}

// The rule for a part that holds a character beyond ASCII: the same scan,
// a character at a time through the national tables.
int ConvertWidePart(const CaseRule& rule, CaseState& state, char* part, int* letteredParts)
{
    const bool moreMixed = rule.mode == CaseMode::MoreMixed;
    PartScan scan = {false, false, state.capitalisedSoFar, false};
    int p = 0;
    for (const char* s = part; *s;) {
        if (ClassOf(s) == BYTE_SEPARATOR) {
            if (moreMixed) p = 0;
            s++;
            continue;
        }
        int len;
        NoteCase(&scan, CaseAt(s, &len), p);
        p++;
        s += len;
    }
    Rewrite rewrite;
    if (!JudgePart(rule, state, scan, letteredParts, &rewrite)) return 0;
    ChangeAll(part, rewrite.from);
    if (rewrite.capitalise) Capitalise(part, moreMixed);
    return 1;
}

// ---- Names read as UTF-8 ---------------------------------------------------

// One character of a UTF-8 part: its length and code point, -1 for a byte
// that begins no valid character (kept as it is, of no case).
struct Utf8Char {
    int len;
    int32_t code;
};

Utf8Char ReadUtf8At(const char* s, size_t avail)
{
    Utf8Char ch = {1, static_cast<unsigned char>(*s)};
    if (ch.code >= 0x80) ch.len = DecodeUtf8(s, avail, &ch.code);
    return ch;
}

UnicodeCase CaseOfUtf8(const Utf8Char& ch)
{
    if (ch.code < 0) return {UNICODE_NO_CASE, false, false};
    if (ch.code >= 0x80) return UnicodeCaseOf(ch.code);
    const unsigned char c = kByte.of[ch.code];
    if (c == BYTE_UPPER) return {UNICODE_UPPER, false, true};
    if (c == BYTE_LOWER) return {UNICODE_LOWER, true, false};
    return {UNICODE_NO_CASE, false, false};
}

// Notes one character at position p of its word or part.  The capitalised
// form wants the first character as its title-case form keeps it, and
// every later one as its lower-case form keeps it.
inline void NoteUnicodeCase(PartScan* scan, const UnicodeCase& c, int p)
{
    if (c.kind == UNICODE_UPPER) scan->upperSeen = true;
    else if (c.kind == UNICODE_LOWER) scan->lowerSeen = true;
    else if (c.kind == UNICODE_TITLE) scan->titleSeen = true;
    if (p == 0 ? c.changesWhenTitled : c.changesWhenLowered) scan->capitalised = false;
}

// The new form of the character ch at offset at of the part: upper-case
// (toUpper), title-case (a word's first character in mixed case) or
// lower-case, written at out; returns its length.
int MapUtf8Char(const char* part, size_t length, size_t at, const Utf8Char& ch, bool toUpper, bool title,
                char* out)
{
    if (ch.code < 0 || ch.code >= 0x80) {
        if (ch.code < 0) {
            out[0] = part[at];
            return 1;
        }
        // A character of no case (a Chinese one) maps to itself: ICU is not
        // asked how.
        const UnicodeCase casing = UnicodeCaseOf(ch.code);
        if (casing.kind == UNICODE_NO_CASE && !casing.changesWhenTitled) {
            memcpy(out, part + at, static_cast<size_t>(ch.len));
            return ch.len;
        }
        if (title) return UnicodeToTitle(ch.code, out);
        if (toUpper) return UnicodeToUpper(ch.code, out);
        // Only a capital sigma asks about the characters around it.
        const bool finalSigma = ch.code == UNICODE_CAPITAL_SIGMA && IsFinalSigma(part, length, at);
        return UnicodeToLower(ch.code, finalSigma, out);
    }
    const unsigned char c = kByte.of[ch.code];
    const bool change = (toUpper || title) ? c == BYTE_LOWER : c == BYTE_UPPER;
    out[0] = static_cast<char>(change ? ch.code ^ 0x20 : ch.code);
    return 1;
}

// Rewrites the part by rewrite, a character at a time.  A part whose new
// form would pass NAME_MAX_LEN bytes is left as it was and marked too long.
void RewriteUtf8Part(const CaseRule& rule, CaseState& state, char* part, const Rewrite& rewrite)
{
    const size_t length = strlen(part);
    const bool toUpper = rewrite.from == NLS_LOWER;
    const bool wordByWord = rule.mode == CaseMode::MoreMixed;
    char out[NAME_MAX_LEN + UNICODE_MAP_MAX];
    size_t used = 0;
    bool atWordStart = true;
    for (size_t at = 0; at < length;) {
        const Utf8Char ch = ReadUtf8At(part + at, length - at);
        if (ClassOf(part + at) == BYTE_SEPARATOR) {
            if (wordByWord) atWordStart = true;
            out[used++] = part[at];
        } else {
            used += static_cast<size_t>(
                MapUtf8Char(part, length, at, ch, toUpper, rewrite.capitalise && atWordStart, out + used));
            atWordStart = false;
        }
        if (used > NAME_MAX_LEN) {
            state.tooLong = true;
            return;
        }
        at += static_cast<size_t>(ch.len);
    }
    memcpy(part, out, used);
    part[used] = '\0';
}

// The rule for a part of a UTF-8 name that holds a character beyond ASCII:
// the scan and the rewrite by Unicode's case data.
int ConvertUtf8Part(const CaseRule& rule, CaseState& state, char* part, int* letteredParts)
{
    PartScan scan = {false, false, state.capitalisedSoFar, false};
    const size_t length = strlen(part);
    int p = 0;
    for (size_t at = 0; at < length;) {
        if (ClassOf(part + at) == BYTE_SEPARATOR) {
            if (rule.mode == CaseMode::MoreMixed) p = 0;
            at++;
            continue;
        }
        const Utf8Char ch = ReadUtf8At(part + at, length - at);
        NoteUnicodeCase(&scan, CaseOfUtf8(ch), p);
        p++;
        at += static_cast<size_t>(ch.len);
    }
    Rewrite rewrite;
    if (!JudgePart(rule, state, scan, letteredParts, &rewrite)) return 0;
    RewriteUtf8Part(rule, state, part, rewrite);
    return 1;
}

}  // namespace

int ConvertCase(const CaseRule& rule, CaseState& state, char* part, int enabled, int* letteredParts)
{
    state.noLowerSeen = true;
    state.noUpperSeen = true;
    if (!enabled || !part[0]) return 0;

    // Scan: p is the position within the word (moreMixed) or the part,
    // counted in characters.  Every entry of a run passes through here, so
    // ASCII is read a byte at a time with one table look-up, and the first
    // byte beyond ASCII hands the whole part to the character scan.
    PartScan scan = {false, false, state.capitalisedSoFar, false};
    const bool moreMixed = rule.mode == CaseMode::MoreMixed;
    int p = 0;
    for (const char* s = part; *s; s++) {
        int kind = ClassOf(s);
        if (kind > BYTE_LOWER) {
            if (kind == BYTE_WIDE) {
                return utf8Names ? ConvertUtf8Part(rule, state, part, letteredParts)
                                 : ConvertWidePart(rule, state, part, letteredParts);
            }
            if (moreMixed) p = 0;
            continue;
        }
        NoteCase(&scan, kind, p);
        p++;
    }
    Rewrite rewrite;
    if (!JudgePart(rule, state, scan, letteredParts, &rewrite)) return 0;
    AsciiChangeAll(part, static_cast<unsigned char>(rewrite.from));
    if (rewrite.capitalise) AsciiCapitalise(part, moreMixed);
    return 1;
}

bool AcceptsConversion(const CaseRule& rule, int letteredParts, int convertedParts)
{
    if (convertedParts == 0) return false;
    return rule.partsChosen || rule.force || letteredParts == convertedParts;
}
