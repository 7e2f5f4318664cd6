// Differential fuzz target for MatchName.  The first byte picks the flags,
// the second the tables (lead bytes, Latin-1 pairs, or the C.UTF-8 locale
// with its multi-byte characters); the rest is the pattern, a zero byte, and
// the name.  Short inputs are compared with the recursive
// matcher of match_reference.h; long ones are only matched, to show that
// any pattern and name of any length finish without a fault.
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "match/match.h"
#include "match/match_reference.h"
#include "platform/platform.h"

namespace {

// The recursive matcher takes exponential time on many stars; inputs this
// short keep every run quick.
constexpr size_t kCompareLimit = 16;

void SetTables(uint8_t config)
{
    static int current = -1;
    const int utf8 = (config & 8) ? 1 : 0;
    if (current != utf8) {
        setlocale(LC_CTYPE, utf8 ? "C.UTF-8" : "C");
        current = utf8;
    }
    if (utf8) {
        LoadNationalTables();
        return;
    }
    utf8Names = false;
    memset(leadByteTable, 0, sizeof leadByteTable);
    if (config & 1)
        for (int b = 0x81; b <= 0x9F; b++) leadByteTable[b] = 1;
    for (int b = 0; b < 256; b++) upperCaseMap[b] = static_cast<unsigned char>(b);
    for (int b = 'a'; b <= 'z'; b++) upperCaseMap[b] = static_cast<unsigned char>(b - 0x20);
    if (config & 4)
        for (int b = 0xE0; b <= 0xFE; b++)
            if (b != 0xF7) upperCaseMap[b] = static_cast<unsigned char>(b - 0x20);
    BuildLowerCaseMap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    // Style in bit 0, MATCH_PATHNAME..MATCH_PATHPREFIX in bits 1..4.
    unsigned flags = (data[0] & 1) | (data[0] & 0x1E) << 4;
    SetTables(data[1]);
    std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
    size_t split = rest.find('\0');
    std::string pattern = rest.substr(0, split);
    std::string name = split == std::string::npos ? "" : rest.substr(split + 1);
    name = name.substr(0, name.find('\0'));

    int got = MatchName(pattern.c_str(), name.c_str(), flags);
    if (got < 0 || got > 2) abort();
    if (pattern.size() > kCompareLimit || name.size() > kCompareLimit) return 0;
    int want = reference::MatchName(pattern.c_str(), name.c_str(), flags);
    if (got != want) {
        fprintf(stderr, "flags 0x%X tables %u: MatchName %d, reference %d\n", flags,
                data[1] & 15u, got, want);
        abort();
    }
    return 0;
}
