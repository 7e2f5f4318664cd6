// Taking a path apart: its name part, and directory, name and extension.
#include <cstring>

#include "paths/path_scan.h"
#include "paths/paths.h"

// The copy of CopyPathPart when src does not fit: character by character,
// so that the cut falls between characters.  Out of line, as it is rare and
// its character reading would cost every other copy a stack frame.
[[gnu::noinline]] static int CopyCut(char* dst, int size, const char* src, int len)
{
    int n = 0;
    while (n < len) {
        int step = CharLenWithin(src + n, len - n);
        // A character is copied whole or not at all: half of a double-byte
        // character would read as a different character, half of a UTF-8
        // one as invalid bytes.
        if (n + step > size - 1) {
            dst[n] = 0;
            return -1;
        }
        memcpy(dst + n, src + n, static_cast<size_t>(step));
        n += step;
    }
    dst[n] = 0;
    return 0;
}

// CopyPathPart, kept inline where every entry's name is split: a call
// apiece for its name and extension cost more than copying them.
[[gnu::always_inline]] static inline int CopyPart(char* dst, int size, const char* src, int len)
{
    // Everything fits: one copy.  A lead byte at the very end of the span
    // is taken as far as the span goes, as the cut copy does.
    if (len < size) [[likely]] {
        memcpy(dst, src, static_cast<size_t>(len));
        dst[len] = 0;
        return 0;
    }
    return CopyCut(dst, size, src, len);
}

int CopyPathPart(char* dst, int size, const char* src, int len)
{
    return CopyPart(dst, size, src, len);
}

const char* GetNamePart(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p; p += PathCharLen(p)) {
        if (IsSeparatorAt(p)) name = p + 1;
    }
    return name;
}

// Copies the name and extension of rest, the part of a path after its
// last separator, whose end is end and whose last '.' is dot (or null).
static int SplitRest(const char* rest, const char* dot, const char* end, char* name, char* ext)
{
    if (!dot || dot == rest) dot = end;
    int result = 0;
    if (name && CopyPart(name, NAME_BUF, rest, static_cast<int>(dot - rest)) < 0) result = -1;
    if (ext && CopyPart(ext, NAME_BUF, dot, static_cast<int>(end - dot)) < 0) result = -1;
    return result;
}

// The bytes the scan of a name must stop at: its end, the separators, '.',
// and every byte from 0x80 up, which may begin a character of several
// bytes (no code page has a lead byte below 0x80).
static constexpr struct NameScanStops {
    bool stop[256];
    constexpr NameScanStops() : stop()
    {
        stop[0] = stop[int{'/'}] = stop[int{'.'}] = true;
        for (int c = 0x80; c < 256; c++) stop[c] = true;
    }
} kNameScanStops;

int SplitNameAfter(const char* path, int frontLen, char* name, char* ext)
{
    // The scan of path stands at frontLen just as it stood there in the
    // path the front was split from: the bytes before are the same, and
    // the front ends right after a whole character.
    const char* rest = path + frontLen;
    const char* dot = nullptr;
    const char* q = rest;
    // The scan of SplitPath, in one test per byte: every entry pays for it.
    for (;;) {
        unsigned char c = static_cast<unsigned char>(*q);
        if (!kNameScanStops.stop[c]) {
            q++;
            continue;
        }
        if (c == 0) break;
        if (c >= 0x80) {
            q += StepLen(q);
            continue;
        }
        if (c == '/') return 1;
        if (c == '.') dot = q;
        q++;
    }
    return SplitRest(rest, dot, q, name, ext);
}

int SplitPath(const char* path, char* dir, char* name, char* ext)
{
    // Dir runs up to and including the last separator; of the rest, the
    // last '.' starts the extension unless it is the rest's first character.
    const char* p = path;
    const char* rest = p;
    const char* dot = nullptr;
    for (const char* q = p; *q; q += PathCharLen(q)) {
        if (IsSeparatorAt(q)) {
            rest = q + 1;
            dot = nullptr;
        } else if (*q == '.' && PathCharLen(q) == 1) {
            dot = q;
        }
    }
    int result = 0;
    if (dir && CopyPathPart(dir, PATH_BUF, p, static_cast<int>(rest - p)) < 0) result = -1;
    if (SplitRest(rest, dot, rest + strlen(rest), name, ext) < 0) result = -1;
    return result;
}
