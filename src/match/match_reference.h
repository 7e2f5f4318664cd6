// A plain recursive matcher that follows the matching rules step by step,
// with a '*' that tries the rest of the pattern at every later position by
// recursion.  It takes exponential time on hostile patterns and serves only
// as the yardstick that MatchName is compared with, in the unit tests and in
// the fuzz target.  Keep it obvious rather than fast.  It reads characters
// through the same national-table questions as MatchName (CharLen,
// ReadCharAt), so that both are judged on one reading of the name.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "match/match.h"
#include "match/unicode_case.h"
#include "platform/platform.h"

namespace reference {

using Byte = unsigned char;

// Bytes in the character at s (not the end).
inline int Len(const Byte* s) { return CharLen(reinterpret_cast<const char*>(s)); }

// A double-byte character starts at s: a lead byte not directly before the end.
inline bool IsDouble(const Byte* s) { return s[0] != 0 && IsLeadByte(s[0]) && s[1] != 0; }

// A character of more than one byte starts at s.
inline bool IsMulti(const Byte* s) { return s[0] != 0 && Len(s) > 1; }

// The position after the character at s (not at the end).
inline const Byte* After(const Byte* s) { return s + Len(s); }

// The character at s with an upper-case letter in its lower-case form.
inline std::string Folded(const Byte* s)
{
    NlsChar ch;
    ReadCharAt(reinterpret_cast<const char*>(s), &ch);
    const Byte* from = ch.kind == NLS_UPPER ? ch.other : s;
    return std::string(reinterpret_cast<const char*>(from), static_cast<size_t>(ch.len));
}

// Whether the characters at a and b are the same (ignoring case with the
// flag); a single byte goes through the lower-case map, and in UTF-8 every
// character through Unicode's simple case folding.
inline bool SameChar(const Byte* a, const Byte* b, unsigned flags)
{
    if (*b != 0 && utf8Names && (flags & MATCH_IGNORECASE)) {
        NlsChar ca, cb;
        ReadCharAt(reinterpret_cast<const char*>(a), &ca);
        ReadCharAt(reinterpret_cast<const char*>(b), &cb);
        return ca.code == cb.code ||
               UnicodeFold(static_cast<int32_t>(ca.code)) == UnicodeFold(static_cast<int32_t>(cb.code));
    }
    if (*b == 0 || Len(a) != Len(b)) return false;
    if (Len(a) == 1) {
        if (*a == *b) return true;
        return (flags & MATCH_IGNORECASE) && lowerCaseMap[*a] == lowerCaseMap[*b];
    }
    if (memcmp(a, b, static_cast<size_t>(Len(a))) == 0) return true;
    return (flags & MATCH_IGNORECASE) && Folded(a) == Folded(b);
}

// Whether a bracket set reads characters (UTF-8 or a decoded locale).
inline bool SetOfChars() { return utf8Names || decodedNames; }

// What a bracket set compares: the code point where it reads characters,
// else the byte.
inline uint32_t Value(const Byte* s)
{
    NlsChar ch;
    ReadCharAt(reinterpret_cast<const char*>(s), &ch);
    return SetOfChars() ? ch.code : *s;
}

// ---- POSIX style -----------------------------------------------------------

struct Posix {
    unsigned flags;
    bool Has(unsigned flag) const { return (flags & flag) != 0; }
    bool StartsWithDot(const Byte* n, const Byte* cs) const
    {
        return Has(MATCH_PERIOD) && *n == '.' && n == cs;
    }

    // One item of a bracket set (after an optional backslash) into *c;
    // false when the pattern ends there.  *bad is set for an unescaped lead
    // byte.  A UTF-8 or decoded character is one item.
    static bool SetByte(const Byte*& q, uint32_t* c, bool* bad)
    {
        if (*q == '\\') {
            q++;
            if (*q == 0) return false;
            *c = Value(q);
            q += SetOfChars() ? Len(q) : 1;
            return true;
        }
        if (*q == 0) return false;
        if (IsDouble(q)) *bad = true;
        *c = Value(q);
        q += SetOfChars() ? Len(q) : 1;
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
            uint32_t lo = 0, hi = 0;
            bool bad = false;
            if (!SetByte(q, &lo, &bad)) return Ordinary(p, n, cs);
            if (bad) return 2;
            hi = lo;
            if (q[0] == '-' && q[1] != ']') {
                q++;
                if (!SetByte(q, &hi, &bad)) return Ordinary(p, n, cs);
                if (bad) return 2;
            }
            if (lo <= Value(n) && Value(n) <= hi) in = true;
        }
        if (in == negated) return 1;
        return Match(q + 1, After(n), cs);
    }

    int Ordinary(const Byte* p, const Byte* n, const Byte* cs) const
    {
        if (!SameChar(p, n, flags)) return 1;
        return Match(p + Len(p), n + Len(n), cs);
    }

    int Match(const Byte* p, const Byte* n, const Byte* cs) const
    {
        if (*p == 0) return (*n == 0 || (Has(MATCH_PATHPREFIX) && *n == '/')) ? 0 : 1;
        if (IsMulti(p)) return Ordinary(p, n, cs);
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

struct Os2 {
    unsigned flags;
    bool dotted;
    bool Prefix() const { return (flags & MATCH_PATHPREFIX) != 0; }
    bool IsSep(Byte c) const { return c == '/'; }

    int Component(const Byte* p, const Byte* n) const
    {
        if (*p == 0) return (*n == 0 || (Prefix() && IsSep(*n))) ? 0 : 1;
        if (IsSep(*p)) {
            if (IsSep(*n)) return 0;
            return (Prefix() && p[1] == 0 && *n == 0) ? 0 : 1;
        }
        if (IsMulti(p)) {
            if (!SameChar(p, n, flags)) return 1;
            return Component(p + Len(p), n + Len(n));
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
            if (!SameChar(p, n, flags)) return 1;
            return Component(p + Len(p), n + Len(n));
        }
    }

    const Byte* PastSeparator(const Byte* s) const
    {
        while (*s && !IsSep(*s)) s = After(s);
        return *s ? s + 1 : s;
    }

    bool HasDot(const Byte* s) const
    {
        for (; *s && !IsSep(*s); s = After(s))
            if (*s == '.') return true;
        return false;
    }

    static int Run(const Byte* p, const Byte* n, unsigned flags)
    {
        const Os2 seps{flags, false};
        if (seps.IsSep(n[0]) && seps.IsSep(n[1])) {
            if (!seps.IsSep(p[0]) || !seps.IsSep(p[1])) return 1;
            p += 2;
            n += 2;
        }
        for (;;) {
            Os2 os2{flags, seps.HasDot(n)};
            if (*p == 0 && (*n == 0 || os2.Prefix())) return 0;
            int r = os2.Component(p, n);
            if (r != 0) return r;
            p = seps.PastSeparator(p);
            n = seps.PastSeparator(n);
        }
    }
};

// ---- Both styles -------------------------------------------------------------

inline int MatchName(const char* pattern, const char* name, unsigned flags)
{
    auto p = reinterpret_cast<const Byte*>(pattern);
    auto n = reinterpret_cast<const Byte*>(name);
    if ((flags & 0xF) == MATCH_STYLE_OS2) return Os2::Run(p, n, flags);
    return Posix{flags}.Run(p, n);
}

}  // namespace reference
