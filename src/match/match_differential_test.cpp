// MatchName against the plain recursive matcher of match_reference.h, on
// many short generated patterns and names: both styles, every flag
// combination, with and without lead bytes and case pairs
// beyond ASCII.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "match/match.h"
#include "match/match_reference.h"
#include "platform/platform.h"
#include "test_locales.h"

namespace {

// The bytes that mean something to one style or the other, a few letters
// in both cases, a lead byte and a letter pair above ASCII.
const char kAlphabet[] = "*?[]!^-\\/.:aAb\x81\xE9\xC9";
constexpr int kAlphabetSize = sizeof kAlphabet - 1;

struct Random {
    uint64_t state;
    unsigned Below(unsigned n)
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<unsigned>((state >> 33) % n);
    }
    char Byte() { return kAlphabet[Below(kAlphabetSize)]; }
};

std::string RandomText(Random& random, unsigned maxLength)
{
    std::string s;
    for (unsigned i = random.Below(maxLength + 1); i > 0; i--) s += random.Byte();
    return s;
}

// A name built to come close to matching: wildcards replaced by a few
// bytes, the rest kept, now and then changed.
std::string NameLike(Random& random, const std::string& pattern)
{
    std::string s;
    for (char c : pattern) {
        if (c == '*') {
            for (unsigned i = random.Below(3); i > 0; i--) s += random.Byte();
        } else if (c == '?' || random.Below(8) == 0) {
            s += random.Byte();
        } else if (c != '\\' || random.Below(2) == 0) {
            s += c;
        }
    }
    return s;
}

std::string Printable(const std::string& s)
{
    std::string out;
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// Matches pattern against name with every flag set the matcher takes (the
// style, then 0x20 to 0x100) by both matchers; reports each disagreement
// with context and returns how many there were.
int Disagreements(const std::string& pattern, const std::string& name, const std::string& context)
{
    int count = 0;
    for (unsigned bits = 0; bits < 32; bits++) {
        unsigned flags = (bits & 1) | (bits & 0x1E) << 4;
        int want = reference::MatchName(pattern.c_str(), name.c_str(), flags);
        int got = MatchName(pattern.c_str(), name.c_str(), flags);
        if (got == want) continue;
        ADD_FAILURE() << "pattern '" << Printable(pattern) << "' name '" << Printable(name)
                      << "' flags 0x" << std::hex << flags << std::dec << context << ": got " << got
                      << ", reference " << want;
        count++;
    }
    return count;
}

// Sets the tables: lead bytes 0x81..0x9F or none; ASCII case pairs, or
// Latin-1 ones as well.
void SetTables(bool leadBytes, bool latin1)
{
    memset(leadByteTable, 0, sizeof leadByteTable);
    if (leadBytes)
        for (int b = 0x81; b <= 0x9F; b++) leadByteTable[b] = 1;
    for (int b = 0; b < 256; b++) upperCaseMap[b] = static_cast<unsigned char>(b);
    for (int b = 'a'; b <= 'z'; b++) upperCaseMap[b] = static_cast<unsigned char>(b - 0x20);
    if (latin1)
        for (int b = 0xE0; b <= 0xFE; b++)
            if (b != 0xF7) upperCaseMap[b] = static_cast<unsigned char>(b - 0x20);
    BuildLowerCaseMap();
}

class MatchNameDifferential : public ::testing::Test {
protected:
    void SetUp() override { ResetPlatform(); }
    void TearDown() override
    {
        ResetPlatform();
        UseCLocale();
    }
};

TEST_F(MatchNameDifferential, AgreesWithRecursiveMatcher)
{
    Random random{20261216};
    int failures = 0;
    for (int config = 0; config < 4; config++) {
        bool leadBytes = config & 1, latin1 = config & 2;
        SetTables(leadBytes, latin1);
        for (int i = 0; i < 5000 && failures < 10; i++) {
            std::string pattern = RandomText(random, 9);
            std::string names[2] = {RandomText(random, 9), NameLike(random, pattern)};
            for (const std::string& name : names) {
                failures += Disagreements(pattern, name,
                                          " lead bytes " + std::to_string(leadBytes) + " latin1 " +
                                              std::to_string(latin1));
            }
        }
    }
}

// Patterns with many stars, where the order of tries matters most.
TEST_F(MatchNameDifferential, AgreesOnStarHeavyPatterns)
{
    const char starAlphabet[] = "**?a.b/[]";
    Random random{4095};
    int failures = 0;
    for (int config = 0; config < 4; config++) {
        SetTables(config & 1, false);
        for (int i = 0; i < 3000 && failures < 10; i++) {
            std::string pattern, name;
            for (unsigned k = random.Below(9); k > 0; k--) pattern += starAlphabet[random.Below(9)];
            for (unsigned k = random.Below(12); k > 0; k--) name += "ab./\x81"[random.Below(config & 2 ? 5 : 4)];
            failures += Disagreements(pattern, name, "");
        }
    }
}

// UTF-8 names: the pieces are characters of one to three bytes, letters in
// both cases, an invalid byte and a cut sequence, beside the wildcards.
TEST_F(MatchNameDifferential, AgreesOnUtf8Names)
{
    std::string why;
    if (!UseTestLocale(TestLocale::Utf8, &why)) GTEST_SKIP() << why;
    const char* const pieces[] = {"*", "?", "[", "]", "!", "-", "\\", "/", ".", "a", "A",
                                  "é", "É", "ω", "Ω", "€", "\xC3", "\xA9", "İ", "i",
                                  "ς", "σ", "Σ", "ß", "ẞ", "k", "\u212A"};
    constexpr unsigned kPieces = sizeof pieces / sizeof pieces[0];
    Random random{8};
    int failures = 0;
    for (int i = 0; i < 6000 && failures < 10; i++) {
        std::string pattern, name;
        for (unsigned k = random.Below(7); k > 0; k--) pattern += pieces[random.Below(kPieces)];
        for (unsigned k = random.Below(7); k > 0; k--) name += pieces[5 + random.Below(kPieces - 5)];
        failures += Disagreements(pattern, name, "");
    }
}

}  // namespace
