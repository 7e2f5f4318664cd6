// A plain recursive matcher that follows the matching rules step by step,
// with a '*' that tries the rest of the pattern at every later position by
// recursion.  It takes exponential time on hostile patterns and serves only
// as the yardstick that MatchName is compared with, in the unit tests and in
// the fuzz target.  Keep it obvious rather than fast.
#pragma once

#include "match/match.h"
#include "platform/platform.h"

namespace reference {

using Byte = unsigned char;

// A double-byte character starts at s: a lead byte not directly before the end.
inline bool IsDouble(const Byte* s) { return s[0] != 0 && IsLeadByte(s[0]) && s[1] != 0; }

// The position after the character at s (not at the end).
inline const Byte* After(const Byte* s) { return IsDouble(s) ? s + 2 : s + 1; }

inline bool SameByte(Byte a, Byte b, unsigned flags)
{
    if (a == b) return true;
    return (flags & MATCH_IGNORECASE) && lowerCaseMap[a] == lowerCaseMap[b];
}

// ---- POSIX style -----------------------------------------------------------

struct Posix {
    unsigned flags;
    bool Has(unsigned flag) const { return (flags & flag) != 0; }
    bool StartsWithDot(const Byte* n, const Byte* cs) const
    {
        return Has(MATCH_PERIOD) && *n == '.' && n == cs;
    }

    // One byte of a bracket set (after an optional backslash) into *c; false
    // when the pattern ends there.  *bad is set for an unescaped lead byte.
    static bool SetByte(const Byte*& q, Byte* c, bool* bad)
    {
        if (*q == '\\') {
            q++;
            if (*q == 0) return false;
            *c = *q++;
            return true;
        }
        if (*q == 0) return false;
        if (IsDouble(q)) *bad = true;
        *c = *q++;
        return true;
    }

    int Bracket(const Byte* p, const Byte* n, const Byte* cs) const
    {
        if (*n == 0 || (Has(MATCH_PATHNAME) && *n == '/') || StartsWithDot(n, cs)) return 1;
        const Byte* q = p + 1;
        bool negated = *q == '!' || *q == '^';
        if (negated) q++;
        if (!negated && IsDouble(n)) return 1;
        const Byte* first = q;
        bool in = false;
        for (;;) {
            if (*q == 0) return Ordinary(p, n, cs);   // unclosed: '[' is a plain byte
            if (*q == ']' && q != first) break;
            Byte lo = 0, hi = 0;
            bool bad = false;
            if (!SetByte(q, &lo, &bad)) return Ordinary(p, n, cs);
            if (bad) return 2;
            hi = lo;
            if (q[0] == '-' && q[1] != ']') {
                q++;
                if (!SetByte(q, &hi, &bad)) return Ordinary(p, n, cs);
                if (bad) return 2;
            }
            if (lo <= *n && *n <= hi) in = true;
        }
        if (in == negated) return 1;
        return Match(q + 1, After(n), cs);
    }

    int Ordinary(const Byte* p, const Byte* n, const Byte* cs) const
    {
        if (*n == 0 || !SameByte(*p, *n, flags)) return 1;
        return Match(p + 1, n + 1, cs);
    }

    int Match(const Byte* p, const Byte* n, const Byte* cs) const
    {
        if (*p == 0) return (*n == 0 || (Has(MATCH_PATHPREFIX) && *n == '/')) ? 0 : 1;
        if (IsDouble(p)) {
            if (n[0] != p[0] || n[1] != p[1]) return 1;
            return Match(p + 2, n + 2, cs);
        }
        switch (*p) {
        case '?':
            if (*n == 0 || (Has(MATCH_PATHNAME) && *n == '/') || StartsWithDot(n, cs)) return 1;
            return Match(p + 1, After(n), cs);
        case '*':
            if (StartsWithDot(n, cs)) return 1;
            while (*p == '*') p++;
            for (;;) {
                int r = Match(p, n, cs);
                if (r != 1) return r;
                if (*n == 0 || (Has(MATCH_PATHNAME) && *n == '/')) return 1;
                n = After(n);
            }
        case '[':
            return Bracket(p, n, cs);
        case '\\':
            if (p[1] == '*' || p[1] == '?') return *n == p[1] ? Match(p + 2, n + 1, cs) : 1;
            return Match(p + 1, n, cs);
        case '/': {
            bool last = p[1] == 0 || (p[1] == '\\' && p[2] == 0);
            if (*n == '/') n++;
            else if (!(Has(MATCH_PATHPREFIX) && *n == 0 && last)) return 1;
            return Match(p + 1, n, Has(MATCH_PATHNAME) ? n : cs);
        }
        default:
            return Ordinary(p, n, cs);
        }
    }

    int Run(const Byte* p, const Byte* n) const
    {
        if (n[0] == '/' && n[1] == '/') {
            n += 2;
            for (int i = 0; i < 2; i++) {
                if (p[0] == '/') p += 1;
                else if (p[0] == '\\' && p[1] == '/') p += 2;
                else return 1;
            }
        }
        return Match(p, n, n);
    }
};

// ---- OS/2 style ------------------------------------------------------------

inline bool IsSep(Byte c) { return c == '/' || c == '\\'; }

struct Os2 {
    unsigned flags;
    bool dotted;
    bool Prefix() const { return (flags & MATCH_PATHPREFIX) != 0; }

    int Component(const Byte* p, const Byte* n) const
    {
        if (*p == 0) return (*n == 0 || (Prefix() && IsSep(*n))) ? 0 : 1;
        if (IsSep(*p)) {
            if (IsSep(*n)) return 0;
            return (Prefix() && p[1] == 0 && *n == 0) ? 0 : 1;
        }
        if (IsDouble(p)) {
            if (n[0] != p[0] || n[1] != p[1]) return 1;
            return Component(p + 2, n + 2);
        }
        switch (*p) {
        case '?':
            if (*n == '.' || IsSep(*n) || *n == 0) return Component(p + 1, n);
            return Component(p + 1, After(n));
        case '*':
            while (*p == '*') p++;
            for (;;) {
                int r = Component(p, n);
                if (r != 1) return r;
                if (IsSep(*n) || *n == 0) return 1;
                n = After(n);
            }
        case '.':
            if (*n == '.') return Component(p + 1, n + 1);
            if (dotted) return 1;
            if (IsSep(*n) || *n == 0) return Component(p + 1, n);
            return 1;
        default:
            if (*n == 0 || !SameByte(*p, *n, flags)) return 1;
            return Component(p + 1, n + 1);
        }
    }

    static const Byte* PastSeparator(const Byte* s)
    {
        while (*s && !IsSep(*s)) s = After(s);
        return *s ? s + 1 : s;
    }

    static bool HasDot(const Byte* s)
    {
        for (; *s && !IsSep(*s); s = After(s))
            if (*s == '.') return true;
        return false;
    }

    static int Run(const Byte* p, const Byte* n, unsigned flags)
    {
        if (IsSep(n[0]) && IsSep(n[1])) {
            if (!IsSep(p[0]) || !IsSep(p[1])) return 1;
            p += 2;
            n += 2;
        }
        for (;;) {
            Os2 os2{flags, HasDot(n)};
            if (*p == 0 && (*n == 0 || os2.Prefix())) return 0;
            int r = os2.Component(p, n);
            if (r != 0) return r;
            p = PastSeparator(p);
            n = PastSeparator(n);
        }
    }
};

// ---- Both styles -------------------------------------------------------------

inline bool HasDrive(const Byte* s)
{
    return ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')) && s[1] == ':';
}

inline bool HasColon(const Byte* s)
{
    for (; *s; s = After(s))
        if (*s == ':') return true;
    return false;
}

inline int MatchName(const char* pattern, const char* name, unsigned flags)
{
    auto p = reinterpret_cast<const Byte*>(pattern);
    auto n = reinterpret_cast<const Byte*>(name);
    if (PlatformHasDrives()) {
        if (HasDrive(p) != HasDrive(n)) return 1;
        if (HasDrive(p)) {
            if (!SameByte(p[0], n[0], flags)) return 1;
            p += 2;
            n += 2;
        }
        if (HasColon(p) || HasColon(n)) return 2;
    }
    if ((flags & 0xF) == MATCH_STYLE_OS2) return Os2::Run(p, n, flags);
    return Posix{flags}.Run(p, n);
}

}  // namespace reference
