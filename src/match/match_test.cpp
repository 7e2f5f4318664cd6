#include "match/match.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/platform.h"
#include "test_locales.h"

namespace {

class MatchName_ : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetPlatform();
        LoadNationalTables();
    }
    void TearDown() override
    {
        ResetPlatform();
        LoadNationalTables();
    }
    // Marks 0x81..0x9F as lead bytes, as a double-byte code page would.
    static void UseLeadBytes()
    {
        memset(leadByteTable, 0, sizeof leadByteTable);
        for (int b = 0x81; b <= 0x9F; b++) leadByteTable[b] = 1;
    }
};

struct Row {
    const char* pattern;
    const char* name;
    unsigned flags;
    int expected;
};

TEST_F(MatchName_, Results)
{
    static const Row rows[] = {
        // OS/2 style: '.' and '?' rules, any case
        {"*.*", "abc", 0xE1, 0},
        {"*.", "abc", 0xE1, 0},
        {"*.", "a.b", 0xE1, 1},
        {"a?", "a", 0xE1, 0},
        {"a?", "abc", 0xE1, 1},
        {"abc?.txt", "abc.txt", 0xE1, 0},
        {"x.*", "x", 0xE1, 0},
        {"a.b.", "a.b", 0xE1, 1},
        {"*", ".profile", 0xE1, 0},
        {"*.TXT", "readme.txt", 0xE1, 0},
        {"[a]", "[a]", 0xE1, 0},
        {"?", "", 0xE1, 0},
        // '\' is a byte of the name that only a '\' of the pattern matches
        {"a\\b", "a/b", 0xE1, 1},
        {"a\\b", "A\\B", 0xE1, 0},
        {"*", "D\\E", 0xE1, 0},
        {"*\\*", "a\\b", 0xE1, 0},
        {"*", "ab/c", 0xE1, 1},
        {"*/*", "ab\\c", 0xE1, 1},
        // OS/2 style: prefixes; ':' is a byte of a name
        {"C:/dir", "C:/dir/sub/x", 0x1E1, 0},
        {"C:/dir", "C:/dirx", 0x1E1, 1},
        {"C:/dir/", "C:/dir", 0x1E1, 0},
        {"c:*.z", "C:b.Z", 0x1E1, 0},
        {"c:*.z", "D:b.z", 0x1E1, 1},
        {"c:*.z", "C:a:b.z", 0x1E1, 0},
        {"*", "C:/x/y", 0x1E1, 0},
        {"*", "ab:c", 0x1E1, 0},
        {"//srv/*", "\\\\srv\\share", 0x1E1, 1},
        {"/srv/*", "//srv/share", 0x1E1, 1},
        // POSIX style: leading dots, sets, escapes
        {"*", ".profile", 0x60, 1},
        {".*", ".profile", 0x60, 0},
        {"[.]profile", ".profile", 0x60, 1},
        {"[A-K]*", "Dog", 0x60, 0},
        {"[A-K]*", "dog", 0x60, 1},
        {"[!A-K]*", "dog", 0x60, 0},
        {"[]a]", "]", 0x60, 0},
        {"[z-a]", "m", 0x60, 1},
        {"[a-", "[a-", 0x60, 0},
        {"[a-]", "-", 0x60, 0},
        {"[a\\-z]", "m", 0x60, 1},
        {"[!]", "[!]", 0x60, 0},
        {"\\[a]", "a", 0x60, 0},
        {"\\*", "*", 0x60, 0},
        {"\\*", "a", 0x60, 1},
        {"\\a", "a", 0x60, 0},
        {"*.Z", "x.z", 0x60, 1},
        // POSIX style: slashes and prefixes
        {"*", "a/b", 0x60, 1},
        {"*", "a/b", 0x160, 0},
        {"a/", "a", 0x160, 0},
        {"a/\\", "a", 0x160, 0},
        {"a/", "a", 0x60, 1},
        {"a/*", "a/.b", 0x160, 1},
        {"*/.b", "a/.b", 0x60, 0},
        {"/s/x", "//s/x", 0x60, 1},
        {"\\/\\/s/x", "//s/x", 0x60, 0},
        // ':' is a byte of a name
        {"ab:c", "x", 0x60, 1},
        {"a:b", "x", 0x60, 1},
        {"?:*", "c:x", 0x60, 0},
        {"c:*", "C:x", 0x60, 1},
        {"c:*", "C:x", 0xE1, 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(MatchName(row.pattern, row.name, row.flags), row.expected)
            << "pattern '" << row.pattern << "' name '" << row.name << "' flags 0x" << std::hex << row.flags;
    }
}

TEST_F(MatchName_, DoubleByteCharactersAreWholeCharacters)
{
    UseLeadBytes();
    static const struct {
        const char* pattern;
        const char* name;
        unsigned flags;
        int expected;
    } rows[] = {
        // '?' takes both bytes; the trail byte is never matched on its own
        {"?", "\x81x", 0xE1, 0},
        {"?", "\x81x", 0x60, 0},
        {"*x", "\x81x", 0xE1, 1},
        {"*x", "\x81x", 0x60, 1},
        // a double-byte character is compared exactly, never folded
        {"\x81" "a", "\x81" "A", 0xE1, 1},
        {"\x81" "a", "\x81" "A", 0x80, 1},
        {"\x81" "a", "\x81" "a", 0xE1, 0},
        // a set never holds a double-byte character; a negated one tests its lead byte
        {"[a]", "\x81" "a", 0x60, 1},
        {"[!a]", "\x81" "a", 0x60, 0},
        {"[!\\\x81]", "\x81" "a", 0x60, 1},
        // a lead byte inside a set is malformed, unless escaped
        {"[\x81" "a]", "b", 0x60, 2},
        {"[a-\x81" "b]", "b", 0x60, 2},
        {"[\\\x81]", "\x81", 0x60, 0},
        {"[\x81", "[\x81", 0x60, 0},
        // a trail byte is no separator, colon or dot
        {"a*", "a\x81/", 0x60, 0},
        {"*", "\x81\\", 0xE1, 0},
        {"*.", "\x81.a", 0xE1, 0},
        // a lead byte just before the end is an ordinary byte
        {"a\x81", "a\x81", 0x60, 0},
        {"a?", "a\x81", 0xE1, 0},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(MatchName(row.pattern, row.name, row.flags), row.expected)
            << "pattern '" << row.pattern << "' name '" << row.name << "' flags 0x" << std::hex
            << row.flags;
    }

    // The '\\' after a lone byte is a byte of the name.
    memset(leadByteTable, 0, sizeof leadByteTable);
    EXPECT_EQ(MatchName("*", "\x81\\", 0xE1), 0);
}

struct LocaleRow {
    TestLocale locale;
    const char* pattern;
    const char* name;
    unsigned flags;
    int expected;
};

TEST_F(MatchName_, WildcardsTakeCharactersOfTheLocale)
{
    static const LocaleRow rows[] = {
        // C: bytes; a UTF-8 letter is two characters without case.
        {TestLocale::C, "é*", "ÉCOLE", 0xE1, 1},
        {TestLocale::C, "?COLE", "ÉCOLE", 0x60, 1},
        {TestLocale::C, "??COLE", "ÉCOLE", 0x60, 0},
        // UTF-8: '?' takes one character, case folds.
        {TestLocale::Utf8, "é*", "ÉCOLE.TXT", 0xE1, 0},
        {TestLocale::Utf8, "é*", "ÉCOLE.TXT", 0x60, 1},
        {TestLocale::Utf8, "é*", "école.txt", 0x60, 0},
        {TestLocale::Utf8, "?COLE.TXT", "ÉCOLE.TXT", 0xE1, 0},
        {TestLocale::Utf8, "?.txt", "é.txt", 0x60, 0},
        {TestLocale::Utf8, "??.txt", "é.txt", 0x60, 1},
        {TestLocale::Utf8, "αθηνα.doc", "ΑΘΗΝΑ.DOC", 0xE1, 0},
        {TestLocale::Utf8, "*Η*", "αθηνα", 0xE1, 0},
        {TestLocale::Utf8, "*Η*", "αθηνα", 0x60, 1},
        {TestLocale::Utf8, "ΑΘΗΝΑ", "αθηνα", 0x1E1, 0},
        // Unicode's simple case folding: letters with a second form meet,
        // and so do letters of other lengths; '?' takes one character.
        {TestLocale::Utf8, "*ΟΣ.TXT", "οδος.txt", 0xE1, 0},
        {TestLocale::Utf8, "*ος*", "ΟΔΟΣ2.TXT", 0xE1, 0},
        {TestLocale::Utf8, "*ος*", "ΟΔΟΣ2.TXT", 0xE0, 0},
        {TestLocale::Utf8, "*ος*", "ΟΔΟΣ2.TXT", 0x60, 1},
        {TestLocale::Utf8, "µ*", "Μμ", 0xE1, 0},
        {TestLocale::Utf8, "*ẞe", "STRAße", 0xE1, 0},
        {TestLocale::Utf8, "k?", "\u212A\u212A", 0xE1, 0},
        {TestLocale::Utf8, "k", "\u212A", 0x60, 1},
        {TestLocale::Utf8, "?.txt", "\u212A.txt", 0xE0, 0},
        {TestLocale::Utf8, "??.txt", "\u212A.txt", 0xE0, 1},
        // Simple folding maps one character to one: ß is no ss, İ no i.
        {TestLocale::Utf8, "ss", "ß", 0xE1, 1},
        {TestLocale::Utf8, "i*", "İSTANBUL", 0xE1, 1},
        {TestLocale::TurkishUtf8, "index*", "INDEX.TXT", 0xE1, 0},
        // Sets hold characters; ranges compare code points.
        {TestLocale::Utf8, "[é]cole", "école", 0x60, 0},
        {TestLocale::Utf8, "[à-ÿ]cole", "école", 0x60, 0},
        {TestLocale::Utf8, "[a-z]cole", "école", 0x60, 1},
        {TestLocale::Utf8, "[!a-z]cole", "école", 0x60, 0},
        {TestLocale::Utf8, "[α-ω]*", "αθηνα", 0x60, 0},
        {TestLocale::Utf8, "[Α-Ω]*", "αθηνα", 0x60, 1},
        {TestLocale::Utf8, "[\\é]", "é", 0x60, 0},
        // An invalid byte is one character of its own, in no range of
        // valid ones.
        {TestLocale::Utf8, "?", "\xC9", 0x60, 0},
        {TestLocale::Utf8, "[\xC9]", "\xC9", 0x60, 0},
        {TestLocale::Utf8, "[à-ÿ]", "\xE9", 0x60, 1},
        {TestLocale::Utf8, "?", "\xC3", 0xE1, 0},
        // ISO-8859-1: the code page's letters fold.
        {TestLocale::Latin1, "\xE9*", "\xC9" "COLE", 0xE1, 0},
        {TestLocale::Latin1, "\xE9*", "\xC9" "COLE", 0x60, 1},
        {TestLocale::Latin1, "?COLE", "\xC9" "COLE", 0x60, 0},
        // Shift-JIS: a trail byte is no letter of its own (ア is 83 41);
        // full-width letters fold.
        {TestLocale::ShiftJis, "?.TXT", "\x83\x41.TXT", 0x60, 0},
        {TestLocale::ShiftJis, "*A*", "\x83\x41", 0x60, 1},
        {TestLocale::ShiftJis, "*a*", "\x83\x41", 0xE1, 1},
        {TestLocale::ShiftJis, "\x82\x81*", "\x82\x60" "B", 0xE1, 0},
        {TestLocale::ShiftJis, "\x82\x81*", "\x82\x60" "B", 0x60, 1},
        // EUC-KR: 가 is B0 A1; full-width A is A3 C1, a is A3 E1.
        {TestLocale::EucKr, "?", "\xB0\xA1", 0x60, 0},
        {TestLocale::EucKr, "\xA3\xE1", "\xA3\xC1", 0xE1, 0},
        {TestLocale::EucKr, "\xA3\xE1", "\xA3\xC1", 0x60, 1},
        // GB18030: a second byte is no letter (學 is 8C 57, 資 D9 59), '?'
        // takes two or four bytes (𠀀 is 95 32 82 36), sets hold characters.
        {TestLocale::Gb18030, "?.TXT", "\x8C\x57.TXT", 0x60, 0},
        {TestLocale::Gb18030, "?.TXT", "\x95\x32\x82\x36.TXT", 0xE1, 0},
        {TestLocale::Gb18030, "??", "\x95\x32\x82\x36", 0x60, 1},
        {TestLocale::Gb18030, "*y*", "\xEB\x8A\xC4\x58\xD9\x59\xC1\xCF.TXT", 0xE1, 1},
        {TestLocale::Gb18030, "*W", "\x8C\x57", 0x60, 1},
        {TestLocale::Gb18030, "\xA3\xE1", "\xA3\xC1", 0xE1, 0},
        {TestLocale::Gb18030, "[\xA3\xC1]", "\xA3\xC1", 0x60, 0},
        // EUC-JP: full-width, Greek and Cyrillic letters fold; '?' takes
        // two or three bytes (丂 is 8F B0 A1).
        {TestLocale::EucJp, "?.TXT", "\xA3\xC1.TXT", 0x60, 0},
        {TestLocale::EucJp, "?.TXT", "\x8F\xB0\xA1.TXT", 0x60, 0},
        {TestLocale::EucJp, "\xA6\xC1\xA7\xD1", "\xA6\xA1\xA7\xA1", 0xE1, 0},
        {TestLocale::EucJp, "\xA6\xC1\xA7\xD1", "\xA6\xA1\xA7\xA1", 0x60, 1},
    };
    std::string skipped;
    for (const LocaleRow& row : rows) {
        std::string why;
        if (!UseTestLocale(row.locale, &why)) {
            skipped += why + "\n";
            continue;
        }
        EXPECT_EQ(MatchName(row.pattern, row.name, row.flags), row.expected)
            << "pattern '" << row.pattern << "' name '" << row.name << "' flags 0x" << std::hex
            << row.flags << " locale " << TestLocaleName(row.locale, &why);
    }
    UseCLocale();
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

TEST_F(MatchName_, ManyStarsAgainstALongNameFinish)
{
    // Answered by the bounded search at once; a naive recursive search
    // would not finish.
    char name[4096];
    memset(name, 'a', sizeof name - 1);
    name[sizeof name - 1] = 0;
    EXPECT_EQ(MatchName("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", name, 0x60), 1);
    EXPECT_EQ(MatchName("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", name, 0xE1), 1);
    EXPECT_EQ(MatchName("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a", name, 0x60), 0);
    EXPECT_EQ(MatchName("*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*.", name, 0xE1), 0);
}

}  // namespace
