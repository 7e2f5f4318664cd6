// Wildcard matching of a name or a path against a pattern, in the POSIX
// style (bracket sets, escapes, optional '/' and leading-'.' rules) and in
// the OS/2 style (component by component, '.' and '?' with meanings of their
// own, either slash a separator).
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
// a different byte, which holds for every table a locale can give.
#include "match/match.h"

#include "platform/platform.h"

namespace {

using Byte = unsigned char;

// Results of one step of the left-to-right reading.
constexpr int STEP_OK = 0;
constexpr int STEP_FAIL = 1;
constexpr int STEP_MALFORMED = 2;

bool IsDoubleByte(const Byte* s) { return s[0] != 0 && IsLeadByte(s[0]) && s[1] != 0; }
const Byte* NextChar(const Byte* s) { return IsDoubleByte(s) ? s + 2 : s + 1; }
bool IsSeparator(Byte c) { return c == '/' || c == '\\'; }

bool SameByte(Byte a, Byte b, unsigned flags)
{
    return a == b || ((flags & MATCH_IGNORECASE) && lowerCaseMap[a] == lowerCaseMap[b]);
}

bool HasDrive(const Byte* s)
{
    return ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')) && s[1] == ':';
}

bool HasColon(const Byte* s)
{
    for (; *s; s = NextChar(s))
        if (*s == ':') return true;
    return false;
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

// Reads one byte of a bracket set at q, a backslash taking the next byte
// literally.  0, or 1 when the pattern ends first, or 2 for an unescaped
// lead byte.
int ReadSetByte(const Byte*& q, Byte* c)
{
    if (*q == '\\') q++;
    else if (IsDoubleByte(q)) return STEP_MALFORMED;
    if (*q == 0) return 1;
    *c = *q++;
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
    bool in = false;
    while (*q != ']' || q == first) {
        Byte low = 0, high = 0;
        int r = ReadSetByte(q, &low);
        if (r != 0) return r == 1 ? UNCLOSED : r;
        high = low;
        if (q[0] == '-' && q[1] != ']') {
            q++;
            r = ReadSetByte(q, &high);
            if (r != 0) return r == 1 ? UNCLOSED : r;
        }
        if (low <= *at.n && *at.n <= high) in = true;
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
    if (*at.n == 0 || !SameByte(*at.p, *at.n, flags)) return STEP_FAIL;
    at.p++;
    at.n++;
    return STEP_OK;
}

// One pattern item other than '*' and the end of the pattern.
int StepPosix(Cursor& at, unsigned flags)
{
    if (IsDoubleByte(at.p)) {
        if (at.n[0] != at.p[0] || at.n[1] != at.p[1]) return STEP_FAIL;
        at.p += 2;
        at.n += 2;
        return STEP_OK;
    }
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
        } else if (*at.p == '*' && !IsDoubleByte(at.p)) {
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
    if (IsDoubleByte(p)) {
        if (n[0] != p[0] || n[1] != p[1]) return STEP_FAIL;
        p += 2;
        n += 2;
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
        if (*n == 0 || !SameByte(*p, *n, flags)) return STEP_FAIL;
        p++;
        n++;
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
        } else if (*p == '*' && !IsDoubleByte(p)) {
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
    if (PlatformHasDrives()) {
        // Drive letters must agree (or both be absent); any other ':' is
        // malformed.
        bool drive = HasDrive(p);
        if (drive != HasDrive(n)) return 1;
        if (drive) {
            if (!SameByte(p[0], n[0], flags)) return 1;
            p += 2;
            n += 2;
        }
        if (HasColon(p) || HasColon(n)) return 2;
    }
    if ((flags & 0xF) == MATCH_STYLE_OS2) return MatchOs2(p, n, flags);
    return MatchPosix(p, n, flags);
}
