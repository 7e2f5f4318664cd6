// Fuzz target for the path helpers.  Input: a configuration byte (lead
// bytes or UTF-8, which outputs SplitPath gets), two bytes of buffer size, a
// repeat count, then the path, a zero byte and the current directory of a
// fake service.  The path is repeated so that short inputs reach the
// length limits.  Every output buffer is a heap block of exactly the size
// the helper is told of, so any write past it is caught.
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "match/match.h"
#include "paths/paths.h"
#include "platform/platform.h"

namespace {

std::string fakeCwd;

int FakeQueryCurrentDir(char* buf, int size)
{
    std::string dir = "/" + fakeCwd;
    if (dir.size() + 1 > static_cast<size_t>(size)) return PERR_NAME_TOO_LONG;
    memcpy(buf, dir.c_str(), dir.size() + 1);
    return 0;
}
int FakeResolveDir(const char*, char*, int) { return PERR_INVALID; }
int FakeIsSymlink(const char*) { return 0; }
const CurDirOps fakeCurDirOps = {FakeQueryCurrentDir, FakeResolveDir, FakeIsSymlink};

// Lead bytes 0x81..0x9F, or UTF-8 characters (C.UTF-8), or neither.
void SetTables(bool leadBytes, bool utf8)
{
    static int current = -1;
    if (current != (utf8 ? 1 : 0)) {
        setlocale(LC_CTYPE, utf8 ? "C.UTF-8" : "C");
        LoadNationalTables();
        current = utf8 ? 1 : 0;
    }
    memset(leadByteTable, 0, sizeof leadByteTable);
    if (leadBytes && !utf8)
        for (int b = 0x81; b <= 0x9F; b++) leadByteTable[b] = 1;
}

// Whether every byte from 0x80 up in s is part of a whole UTF-8 character.
bool WholeUtf8(const char* s)
{
    for (; *s; s += CharLen(s))
        if (static_cast<unsigned char>(*s) >= 0x80 && CharLen(s) == 1) return false;
    return true;
}

struct Block {
    explicit Block(size_t size) : data(static_cast<char*>(malloc(size ? size : 1))) {}
    ~Block() { free(data); }
    char* data;
};

void CheckSplitAndMake(const std::string& path, uint8_t config)
{
    Block dir(PATH_BUF), name(NAME_BUF), ext(NAME_BUF);
    const int split = SplitPath(path.c_str(), dir.data, name.data, ext.data);
    if (split != 0 && split != -1) abort();
    if (strlen(dir.data) >= PATH_BUF || strlen(name.data) >= NAME_BUF || strlen(ext.data) >= NAME_BUF)
        abort();

    // A cut never ends inside a UTF-8 character.
    if (utf8Names && WholeUtf8(path.c_str()) &&
        !(WholeUtf8(dir.data) && WholeUtf8(name.data) && WholeUtf8(ext.data)))
        abort();

    // Any output may be left out; the others stay as they were.
    Block name2(NAME_BUF);
    SplitPath(path.c_str(), (config & 8) ? nullptr : dir.data, name2.data, nullptr);
    if (strcmp(name.data, name2.data) != 0) abort();

    // The name part is a tail of the path holding no separator, exactly
    // name and extension.
    const char* namePart = GetNamePart(path.c_str());
    if (namePart < path.c_str() || namePart > path.c_str() + path.size()) abort();
    if (split == 0 &&
        std::string(namePart) != std::string(name.data) + ext.data)
        abort();

    // A path whose parts all fit comes back whole.
    if (split == 0) {
        if (ext.data[0] && ext.data[0] != '.') abort();
        if (strlen(dir.data) + strlen(name.data) + strlen(ext.data) != path.size())
            abort();
        if (path.size() < PATH_BUF) {
            Block joined(PATH_BUF);
            if (MakePath(joined.data, PATH_BUF, dir.data, name.data, ext.data) != 0) abort();
            if (path != joined.data) abort();
        }
    }
}

// A path that begins with the dir of path, followed by tail, has
// its name split by SplitNameAfter exactly as SplitPath splits it, or is
// told apart as lying in another directory.
void CheckSplitNameAfter(const std::string& path, const std::string& tail)
{
    Block dir(PATH_BUF);
    if (SplitPath(path.c_str(), dir.data, nullptr, nullptr) != 0) return;
    const std::string front = dir.data;
    const std::string other = front + tail;
    Block name(NAME_BUF), ext(NAME_BUF), name2(NAME_BUF), ext2(NAME_BUF), dir2(PATH_BUF);
    const int fast = SplitNameAfter(other.c_str(), static_cast<int>(front.size()), name.data, ext.data);
    const int full = SplitPath(other.c_str(), dir2.data, name2.data, ext2.data);
    if (fast == 1) {
        if (full == 0 && strlen(dir2.data) == front.size()) abort();
        return;
    }
    if (fast != full || strcmp(name.data, name2.data) != 0 || strcmp(ext.data, ext2.data) != 0) abort();
    if (full == 0 && dir2.data != front) abort();
}

// MakePath of pieces of the path into a block of the given size: the
// result is the reference join, or a terminated cut of it.
void CheckMakePath(const std::string& path, int size)
{
    const size_t a = path.size() / 4, b = path.size() / 2, c = path.size() * 3 / 4;
    const std::string dir = path.substr(a, b - a), name = path.substr(b, c - b), ext = path.substr(c);

    Block dst(static_cast<size_t>(size));
    const int result = MakePath(dst.data, size, dir.c_str(), name.c_str(), ext.c_str());
    if (size <= 0) {
        if (result != -1) abort();
        return;
    }
    const size_t len = strlen(dst.data);
    if (len >= static_cast<size_t>(size)) abort();

    // Room for every part and the separator and '.' that MakePath may add.
    const int wholeSize = static_cast<int>(path.size()) + 4;
    Block whole(static_cast<size_t>(wholeSize));
    if (MakePath(whole.data, wholeSize, dir.c_str(), name.c_str(), ext.c_str()) != 0)
        abort();
    if (result == 0 ? strcmp(dst.data, whole.data) != 0 : strncmp(dst.data, whole.data, len) != 0)
        abort();
    if (result == 0 && strlen(whole.data) >= static_cast<size_t>(size)) abort();
    if (result == -1 && strlen(whole.data) < static_cast<size_t>(size)) abort();
}

// MakeAbsolutePath into a block of the given size agrees with the result
// in a large buffer: the same text when that fits, else -1 and an empty
// block.  The result is absolute, has no '.' level, no empty level and no
// '\', and is its own absolute form.
void CheckAbsolute(const std::string& path, int size)
{
    // Room for the current directory, the path, the root and a
    // trailing '/', and one more byte per '..' that stays.
    const int wideSize = static_cast<int>(2 * path.size() + fakeCwd.size()) + 8;
    Block wide(static_cast<size_t>(wideSize));
    const int wideResult = MakeAbsolutePath(wide.data, path.c_str(), wideSize);
    Block dst(static_cast<size_t>(size));
    const int result = MakeAbsolutePath(dst.data, path.c_str(), size);
    if (size <= 0) {
        if (result != -1) abort();
        return;
    }
    if (wideResult != 0) {
        // Only a current directory longer than a path can be fails here.
        if (fakeCwd.size() + 4 < PATH_BUF) abort();
        if (result != -1 || dst.data[0] != 0) abort();
        return;
    }
    const size_t len = strlen(wide.data);
    if (len + 1 <= static_cast<size_t>(size)) {
        if (result != 0 || strcmp(dst.data, wide.data) != 0) abort();
    } else if (result != -1 || dst.data[0] != 0) {
        abort();
    }

    const char* levels = wide.data;
    if (levels[0] != '/') abort();
    // Levels after the root, stepping over double-byte characters as the
    // helpers do.
    const char* p = levels + 1;
    bool leading = true;   // '..' levels stay only before every other level
    while (*p) {
        std::string level;
        while (*p && *p != '/') {
            const int step = IsLeadByte(static_cast<unsigned char>(*p)) && p[1] ? 2 : 1;
            level.append(p, static_cast<size_t>(step));
            p += step;
        }
        if (*p == '/') p++;
        if (level.empty() || level == ".") abort();
        if (level == "..") {
            if (!leading) abort();
        } else {
            leading = false;
        }
    }

    Block again(static_cast<size_t>(wideSize));
    if (MakeAbsolutePath(again.data, wide.data, wideSize) != 0) abort();
    if (strcmp(again.data, wide.data) != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) return 0;
    const uint8_t config = data[0];
    const int bufSize = (data[1] | data[2] << 8) % (PATH_BUF + 64);
    const int repeat = 1 + data[3] % 32;
    SetTables((config & 2) != 0, (config & 0x40) != 0);
    curDirOps = &fakeCurDirOps;

    std::string rest(reinterpret_cast<const char*>(data + 4), size - 4);
    const size_t zero = rest.find('\0');
    const std::string piece = rest.substr(0, zero);
    fakeCwd = zero == std::string::npos ? "" : rest.substr(zero + 1);
    fakeCwd.resize(strlen(fakeCwd.c_str()));
    std::string path;
    for (int i = 0; i < repeat; i++) path += piece;

    CheckSplitAndMake(path, config);
    CheckSplitNameAfter(path, fakeCwd);
    CheckMakePath(path, bufSize);
    CheckAbsolute(path, bufSize);
    return 0;
}
