// Wildcard matching of a name or a path against a pattern, in the POSIX
// style (bracket sets, escapes, optional '/' and leading-'.' rules) and in
// the OS/2 style (component by component, '.' and '?' with meanings of their
// own).  '/' alone separates; '\' and ':' are ordinary bytes of a name.
//
// Both read characters, not bytes: '?' and a set take one character of the
// name, a multi-byte character of the pattern must meet the same character
// in the name (ignoring case where the flags say so: in a UTF-8 locale by
// Unicode's simple case folding, so that ς σ Σ, ß ẞ and k K (Kelvin) are
// one, elsewhere through the national tables), and in a UTF-8 locale, or any other multibyte one that is not a
// double-byte code page, the items and ranges of a set are characters
// compared by code point.
//
// Both styles read the pattern from left to right against the name.  A '*'
// tries the rest of the pattern at each later position of the name; done by
// recursion, every further '*' multiplies the work, and a pattern such as
// *a*a*a*a*a*a*b against a long name of 'a's would never finish.  Here only
// the most recent '*' keeps a place to come back to.  That loses nothing:
// the piece of pattern between two stars holds no '*', moves through the
// name a character at a time and never backwards, so the first place at
// which it fits after the earlier star is the leftmost place at which any
// later try of that star could bring the later star.  From any place further
// right the later star could only repeat tries that have already failed
// (a '/' in the piece even pins that place exactly).  A bracket set that
// cannot be read (result 2) is never passed over, so a piece that fitted
// once cannot turn malformed on a later try.  Every star therefore tries
// each name position at most once, and a match costs at most about pattern
// length times name length steps.
//
// This relies on case folding never pairing a lead byte or a separator with
// a different byte, which holds for every table a locale can give and for
// Unicode's folding.  Two characters equal ignoring case may differ in
// length (K is three bytes, k one): the reading moves a character at a time
// in the pattern and in the name, so the argument above holds all the same.
#include "match/match.h"

#include <cstdint>
#include <cstring>

#include "match/unicode_case.h"
#include "platform/platform.h"

namespace {

using Byte = unsigned char;

// Results of one step of the left-to-right reading.
constexpr int STEP_OK = 0;
constexpr int STEP_FAIL = 1;
constexpr int STEP_MALFORMED = 2;

int Len(const Byte* s) { return CharLen(reinterpret_cast<const char*>(s)); }
bool IsDoubleByte(const Byte* s) { return s[0] != 0 && IsLeadByte(s[0]) && s[1] != 0; }
bool IsMultiByte(const Byte* s) { return s[0] != 0 && Len(s) > 1; }
const Byte* NextChar(const Byte* s) { return s + Len(s); }
// Whether a set compares characters by code point rather than bytes.
bool SetsReadCharacters() { return utf8Names || decodedNames; }
bool IsSeparator(Byte c) { return c == '/'; }

bool SameByte(Byte a, Byte b, unsigned flags)
{
    return a == b || ((flags & MATCH_IGNORECASE) && lowerCaseMap[a] == lowerCaseMap[b]);
}

// Whether the characters at p and n of a UTF-8 name, one of them beyond
// ASCII, are equal once both are case-folded; *lp and *ln are set to
// their lengths.
bool SameFoldedUtf8(const Byte* p, const Byte* n, int* lp, int* ln)
{
    NlsChar cp, cn;
    ReadCharAt(reinterpret_cast<const char*>(p), &cp);
    ReadCharAt(reinterpret_cast<const char*>(n), &cn);
    *lp = cp.len;
    *ln = cn.len;
    // A byte of no valid character has a code no character has, and is
    // equal only to itself.
    return cp.code == cn.code || UnicodeFold(static_cast<int32_t>(cp.code)) == UnicodeFold(static_cast<int32_t>(cn.code));
}

// Whether the characters at p and n are equal (ignoring case with
// MATCH_IGNORECASE); *lp and *ln are set to their lengths, which differ
// only for characters of a UTF-8 name that are equal ignoring case.  The
// terminator of the name equals nothing.
bool SameChar(const Byte* p, const Byte* n, unsigned flags, int* lp, int* ln)
{
    if (*n == 0) return false;
    if ((*p | *n) >= 0x80 && utf8Names && (flags & MATCH_IGNORECASE)) return SameFoldedUtf8(p, n, lp, ln);
    const int len = Len(p);
    *lp = len;
    *ln = len;
    if (len == 1) return Len(n) == 1 && SameByte(*p, *n, flags);
    if (Len(n) != len) return false;
    if (memcmp(p, n, static_cast<size_t>(len)) == 0) return true;
    return (flags & MATCH_IGNORECASE) &&
           SameCharIgnoringCase(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(n), len);
}

// The value a set compares: the code point where sets read characters,
// else the byte (the first byte of a double-byte character).
uint32_t SetValue(const Byte* s)
{
    if (!SetsReadCharacters() || *s < 0x80) return *s;
    NlsChar ch;
    ReadCharAt(reinterpret_cast<const char*>(s), &ch);
    return ch.code;
}


// ---- POSIX style -----------------------------------------------------------

// Where the reading stands: pattern, name, and the start of the name's
// current component (for the leading-'.' rule).
struct Cursor {
    const Byte* p;
    const Byte* n;
    const Byte* componentStart;
};

bool AtHiddenDot(const Cursor& at, unsigned flags)
{
    return (flags & MATCH_PERIOD) && *at.n == '.' && at.n == at.componentStart;
}

// A '?' or a bracket set never takes the end, a '/' under MATCH_PATHNAME,
// or a '.' that MATCH_PERIOD keeps for a literal '.'.
bool AtUntakeable(const Cursor& at, unsigned flags)
{
    return *at.n == 0 || ((flags & MATCH_PATHNAME) && *at.n == '/') || AtHiddenDot(at, flags);
}

// Reads one item of a bracket set at q, a backslash taking the next
// character literally.  0, or 1 when the pattern ends first, or 2 for an
// unescaped lead byte of a double-byte code page.
int ReadSetChar(const Byte*& q, uint32_t* c)
{
    if (*q == '\\') q++;
    else if (IsDoubleByte(q)) return STEP_MALFORMED;
    if (*q == 0) return 1;
    *c = SetValue(q);
    // A UTF-8 or decoded character is one item; after a backslash a lead
    // byte is one.
    q += SetsReadCharacters() ? Len(q) : 1;
    return 0;
}

// Bracket set at at.p ('[').  STEP_OK with at moved past the set and one
// name character; STEP_FAIL; STEP_MALFORMED; or 3 when the pattern ends
// inside the set, so that the '[' is an ordinary byte.
int MatchBracket(Cursor& at, unsigned flags)
{
    constexpr int UNCLOSED = 3;
    if (AtUntakeable(at, flags)) return STEP_FAIL;
    const Byte* q = at.p + 1;
    bool negated = *q == '!' || *q == '^';
    if (negated) q++;
    if (!negated && IsDoubleByte(at.n)) return STEP_FAIL;
    // Every item is read, even after a hit: a later lead byte makes the set
    // malformed, and a missing ']' makes the '[' ordinary.
    const Byte* first = q;
    const uint32_t value = SetValue(at.n);
    bool in = false;
    while (*q != ']' || q == first) {
        uint32_t low = 0, high = 0;
        int r = ReadSetChar(q, &low);
        if (r != 0) return r == 1 ? UNCLOSED : r;
        high = low;
        if (q[0] == '-' && q[1] != ']') {
            q++;
            r = ReadSetChar(q, &high);
            if (r != 0) return r == 1 ? UNCLOSED : r;
        }
        if (low <= value && value <= high) in = true;
    }
    if (in == negated) return STEP_FAIL;
    at.p = q + 1;
    at.n = NextChar(at.n);
    return STEP_OK;
}

// A '/' in the pattern: the name must be at a '/', or, for a prefix, at its
// end when the '/' ends the pattern (a single backslash may follow it).
int MatchSlash(Cursor& at, unsigned flags)
{
    const Byte* p = at.p;
    bool last = p[1] == 0 || (p[1] == '\\' && p[2] == 0);
    if (*at.n == '/') at.n++;
    else if (!((flags & MATCH_PATHPREFIX) && *at.n == 0 && last)) return STEP_FAIL;
    at.p++;
    if (flags & MATCH_PATHNAME) at.componentStart = at.n;
    return STEP_OK;
}

int MatchOrdinary(Cursor& at, unsigned flags)
{
    int lp, ln;
    if (!SameChar(at.p, at.n, flags, &lp, &ln)) return STEP_FAIL;
    at.p += lp;
    at.n += ln;
    return STEP_OK;
}

// One pattern item other than '*' and the end of the pattern.
int StepPosix(Cursor& at, unsigned flags)
{
    if (IsMultiByte(at.p)) return MatchOrdinary(at, flags);
    switch (*at.p) {
    case '?':
        if (AtUntakeable(at, flags)) return STEP_FAIL;
        at.p++;
        at.n = NextChar(at.n);
        return STEP_OK;
    case '[': {
        int r = MatchBracket(at, flags);
        return r == 3 ? MatchOrdinary(at, flags) : r;
    }
    case '\\':
        // An escaped '*' or '?' stands for itself, exactly; before anything
        // else the backslash is dropped and the next byte read as it is.
        at.p++;
        if (*at.p != '*' && *at.p != '?') return STEP_OK;
        if (*at.n != *at.p) return STEP_FAIL;
        at.p++;
        at.n++;
        return STEP_OK;
    case '/':
        return MatchSlash(at, flags);
    default:
        return MatchOrdinary(at, flags);
    }
}

int MatchPosix(const Byte* p, const Byte* n, unsigned flags)
{
    // Network prefix: two leading slashes in the name need two in the
    // pattern, each written as '/' or as "\/".
    if (n[0] == '/' && n[1] == '/') {
        n += 2;
        for (int i = 0; i < 2; i++) {
            if (p[0] == '/') p += 1;
            else if (p[0] == '\\' && p[1] == '/') p += 2;
            else return 1;
        }
    }
    Cursor at = {p, n, n};
    Cursor star = {nullptr, nullptr, nullptr};   // the latest '*': rest and next try
    for (;;) {
        int r;
        if (*at.p == 0) {
            if (*at.n == 0 || ((flags & MATCH_PATHPREFIX) && *at.n == '/')) return 0;
            r = STEP_FAIL;
        } else if (*at.p == '*' && !IsMultiByte(at.p)) {
            r = AtHiddenDot(at, flags) ? STEP_FAIL : STEP_OK;
            if (r == STEP_OK) {
                while (*at.p == '*') at.p++;
                star = at;
                continue;
            }
        } else {
            r = StepPosix(at, flags);
        }
        if (r == STEP_OK) continue;
        if (r == STEP_MALFORMED) return 2;
        // The try failed: the latest star takes one more character, unless
        // it stands at the end of the name or of its component.
        if (!star.p || *star.n == 0 || ((flags & MATCH_PATHNAME) && *star.n == '/')) return 1;
        star.n = NextChar(star.n);
        at = star;
    }
}

// ---- OS/2 style --------------------------------------------------------------

// One pattern item other than '*', a separator and the end.  dotted tells
// whether the name's component holds a '.' at all.
int StepOs2(const Byte*& p, const Byte*& n, bool dotted, unsigned flags)
{
    int lp, ln;
    if (IsMultiByte(p)) {
        if (!SameChar(p, n, flags, &lp, &ln)) return STEP_FAIL;
        p += lp;
        n += ln;
        return STEP_OK;
    }
    switch (*p) {
    case '?':
        // One character or none, never a '.'.
        if (*n != '.' && !IsSeparator(*n) && *n != 0) n = NextChar(n);
        p++;
        return STEP_OK;
    case '.':
        // A '.' may match nothing at the end of a name without dots, so
        // that x.* and x. match x.
        p++;
        if (*n == '.') n++;
        else if (dotted || !(IsSeparator(*n) || *n == 0)) return STEP_FAIL;
        return STEP_OK;
    default:
        if (!SameChar(p, n, flags, &lp, &ln)) return STEP_FAIL;
        p += lp;
        n += ln;
        return STEP_OK;
    }
}

// Matches the pattern component at p against the name component at n:
// 0 when both end together (at a separator or the end), else 1.
int MatchComponent(const Byte* p, const Byte* n, bool dotted, unsigned flags)
{
    bool prefix = (flags & MATCH_PATHPREFIX) != 0;
    const Byte* starP = nullptr;   // the latest '*': rest of the pattern
    const Byte* starN = nullptr;   // and the name position of its next try
    for (;;) {
        int r;
        if (*p == 0) {
            if (*n == 0 || (prefix && IsSeparator(*n))) return 0;
            r = STEP_FAIL;
        } else if (IsSeparator(*p)) {
            if (IsSeparator(*n) || (prefix && p[1] == 0 && *n == 0)) return 0;
            r = STEP_FAIL;
        } else if (*p == '*' && !IsMultiByte(p)) {
            while (*p == '*') p++;
            starP = p;
            starN = n;
            continue;
        } else {
            r = StepOs2(p, n, dotted, flags);
        }
        if (r == STEP_OK) continue;
        if (!starP || IsSeparator(*starN) || *starN == 0) return 1;
        starN = NextChar(starN);
        p = starP;
        n = starN;
    }
}

const Byte* PastSeparator(const Byte* s)
{
    while (*s && !IsSeparator(*s)) s = NextChar(s);
    return *s ? s + 1 : s;
}

bool ComponentHasDot(const Byte* s)
{
    for (; *s && !IsSeparator(*s); s = NextChar(s))
        if (*s == '.') return true;
    return false;
}

int MatchOs2(const Byte* p, const Byte* n, unsigned flags)
{
    // Network prefix: two leading separators need two in the pattern.
    if (IsSeparator(n[0]) && IsSeparator(n[1])) {
        if (!IsSeparator(p[0]) || !IsSeparator(p[1])) return 1;
        p += 2;
        n += 2;
    }
    for (;;) {
        // A used-up pattern matches a used-up name, or any rest of a prefix.
        if (*p == 0 && (*n == 0 || (flags & MATCH_PATHPREFIX))) return 0;
        int r = MatchComponent(p, n, ComponentHasDot(n), flags);
        if (r != 0) return r;
        p = PastSeparator(p);
        n = PastSeparator(n);
    }
}

}  // namespace

int MatchName(const char* pattern, const char* name, unsigned flags)
{
    auto p = reinterpret_cast<const Byte*>(pattern);
    auto n = reinterpret_cast<const Byte*>(name);
    if ((flags & 0xF) == MATCH_STYLE_OS2) return MatchOs2(p, n, flags);
    return MatchPosix(p, n, flags);
}
