#include "convert/convert_fakes.h"

#include "test_locales.h"

namespace {

struct CaseRow {
    const char* options;   // switch letters, see CaseOptions
    const char* name;
    const char* expected;  // null: the name is left alone
};

const CaseRow caseRows[] = {
    // Lower case (the default) and the whole-name rule.
    {"", "README.TXT", "readme.txt"},
    {"", "README.txt", nullptr},
    {"n", "README.txt", "readme.txt"},
    {"f", "README.txt", "readme.txt"},
    {"l", "ReadMe.TXT", nullptr},
    {"lf", "ReadMe.TXT", "readme.txt"},
    {"le", "ReadMe.TXT", "ReadMe.txt"},
    // A name whose only '.' leads it is all extension.
    {"l", ".PROFILE", ".profile"},
    {"m", ".PROFILE", ".Profile"},
    {"n", ".PROFILE", nullptr},
    // Parts without letters neither change nor count.
    {"l", "123.456", nullptr},
    {"l", "1ABC.123", "1abc.123"},
    // Upper case.
    {"u", "Readme.txt", nullptr},
    {"uf", "Readme.txt", "README.TXT"},
    {"u", "readme.txt", "README.TXT"},
    // Mixed case.
    {"m", "x", "X"},
    {"m", "X", nullptr},
    {"m", "1ABC", "1abc"},
    {"m", "A.TXT", nullptr},
    {"mne", "A.TXT", "A.Txt"},
    {"m", "ABC.T", "Abc.T"},
    {"m", "Abc.Txt", nullptr},
    {"mf", "aBC.tXT", "Abc.Txt"},
    {"m", "abc.txt", "Abc.Txt"},
    // More mixed: ' ', '!' and '.' all start a word.
    {"mm", "MY FILE.TXT", "My File.Txt"},
    {"mm", "hello world!again.txt", "Hello World!Again.Txt"},
    // The body splits at the last dot only.
    {"l", "READ.ME.NOW", "read.me.now"},
    {"m", "READ.ME.NOW", "Read.me.Now"},
    // The worked example: one name under the five mixed forms.
    {"m", "AA.BB.TXT", "Aa.bb.Txt"},
    {"mn", "AA.BB.TXT", "Aa.bb.TXT"},
    {"me", "AA.BB.TXT", "AA.BB.Txt"},
    {"mne", "AA.BB.TXT", "Aa.bb.Txt"},
    {"mm", "AA.BB.TXT", "Aa.Bb.Txt"},
    // In the C locale bytes from 0x80 up have no case and make no part
    // lettered.
    {"l", "\xC4\xD6.TXT", "\xC4\xD6.txt"},
    {"l", "\xC4\xD6", nullptr},
    {"m", "\xE4" "BC", "\xE4" "bc"},
    {"u", "\xE4\xF6x.\xFF", "\xE4\xF6X.\xFF"},
    {"lf", "\xC3\x89T\xC3\xA9.TXT", "\xC3\x89t\xC3\xA9.txt"},
};

class CaseRuleTest : public ConvertTest {
protected:
    void TearDown() override
    {
        UseCLocale();
        ConvertTest::TearDown();
    }
};

// Expects the rename of row (or none) with the tables loaded as they are.
void ExpectRename(const CaseRow& row, const Presented& p, const std::string& from)
{
    if (row.expected) {
        ASSERT_EQ(fake.moves.size(), 1u);
        EXPECT_EQ(fake.moves[0].first, from);
        EXPECT_EQ(fake.moves[0].second, std::string("/d/") + row.expected);
    } else {
        EXPECT_TRUE(fake.moves.empty());
        EXPECT_EQ(p.out, "");
    }
}

TEST_F(CaseRuleTest, RenamesByTheCaseRule)
{
    for (const CaseRow& row : caseRows) {
        SetUp();
        CaseOptions(row.options);
        std::string from = std::string("/d/") + row.name;
        Presented p = Present(from);
        SCOPED_TRACE(std::string("-") + row.options + " " + row.name);
        EXPECT_EQ(p.result, 0);
        ExpectRename(row, p, from);
        EXPECT_EQ(work->counts.changed, row.expected ? 1 : 0);
    }
}

// The counter counts enabled parts holding a letter; capitalisedSoFar
// carries from one part to the next and is only ever cleared.
TEST_F(CaseRuleTest, CountsLetteredPartsAndCarriesTheCapitalisedFlag)
{
    CaseOptions("m");
    CaseState state;
    int lettered = 0;
    char empty[] = "";
    char digits[] = "123";
    char disabled[] = "ABC";
    state.capitalisedSoFar = true;
    EXPECT_EQ(ConvertCase(options.caseRule, state, empty, 1, &lettered), 0);
    EXPECT_EQ(ConvertCase(options.caseRule, state, digits, 1, &lettered), 0);
    EXPECT_EQ(ConvertCase(options.caseRule, state, disabled, 0, &lettered), 0);
    EXPECT_EQ(lettered, 0);
    EXPECT_TRUE(state.capitalisedSoFar);
    EXPECT_STREQ(disabled, "ABC");

    char body[] = "Abc";
    char ext[] = ".Txt";
    EXPECT_EQ(ConvertCase(options.caseRule, state, body, 1, &lettered), 0);
    EXPECT_TRUE(state.capitalisedSoFar);
    EXPECT_FALSE(state.noUpperSeen);
    EXPECT_FALSE(state.noLowerSeen);
    // A body that breaks the form makes an already capitalised extension
    // convert, into the same form.
    char broken[] = "ABC";
    EXPECT_EQ(ConvertCase(options.caseRule, state, broken, 1, &lettered), 1);
    EXPECT_FALSE(state.capitalisedSoFar);
    options.caseRule.force = true;
    EXPECT_EQ(ConvertCase(options.caseRule, state, ext, 1, &lettered), 1);
    EXPECT_STREQ(ext, ".Txt");
    EXPECT_EQ(lettered, 3);
}

// The rule for one part as written down, a byte at a time, for names of
// single-byte characters in the C locale: what the byte-class path and the
// character path of the case rule must both equal.
struct RuleOutcome {
    std::string part;
    int converted;
    int lettered;
    bool noLower;
    bool noUpper;
    bool capitalised;
    bool operator==(const RuleOutcome&) const = default;
};

void PrintTo(const RuleOutcome& o, std::ostream* os)
{
    *os << "\"" << o.part << "\" converted " << o.converted << " lettered " << o.lettered << " noLower "
        << o.noLower << " noUpper " << o.noUpper << " capitalised " << o.capitalised;
}

RuleOutcome PlainRule(const CaseRule& rule, std::string part, bool capitalised)
{
    const bool toLower = rule.mode == CaseMode::Lower;
    const bool toUpper = rule.mode == CaseMode::Upper;
    const bool moreMixed = rule.mode == CaseMode::MoreMixed;
    const bool force = rule.force;
    auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
    auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
    auto separator = [](char c) { return c == '.' || c == ' ' || c == '!' || c == '\n'; };
    RuleOutcome out = {part, 0, 0, true, true, capitalised};
    int p = 0;
    for (char c : part) {
        if (separator(c)) {
            if (moreMixed) p = 0;
            continue;
        }
        if (upper(c)) {
            out.noUpper = false;
            if (p != 0) out.capitalised = false;
        } else if (lower(c)) {
            out.noLower = false;
            if (p == 0) out.capitalised = false;
        }
        p++;
    }
    if (out.noLower && out.noUpper) return out;
    out.lettered = 1;
    const bool both = !out.noLower && !out.noUpper;
    if (toLower ? !out.noLower && !(force && both)
                         : toUpper ? !out.noUpper && !(force && both)
                                            : (both && !force) || out.capitalised)
        return out;
    for (char& c : out.part) {
        if (toUpper ? lower(c) : upper(c)) c ^= 0x20;
    }
    if (!toLower && !toUpper) {
        bool atWordStart = true;
        for (char& c : out.part) {
            if (separator(c)) {
                if (moreMixed) atWordStart = true;
                continue;
            }
            if (atWordStart && lower(c)) c ^= 0x20;
            atWordStart = false;
        }
    }
    out.converted = 1;
    return out;
}

// Parts of up to 19 bytes, of letters at the edges of their ranges, signs,
// separators and a byte without case, under every case switch, with and
// without the capitalised form so far.
TEST_F(CaseRuleTest, EveryPartConvertsAsTheRuleSaysByteForByte)
{
    const char bytes[] = {'A', 'Z', 'a', 'z', 'M', 'q', '@', '[', '`',
                          '{', '1', '.', ' ', '!', '\n', '\t', '\xC9'};
    unsigned seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int round = 0; round < 20000; round++) {
        std::string part;
        size_t length = next() % 20;
        for (size_t i = 0; i < length; i++) {
            // Mostly letters, as names are; now and then anything.
            part += next() % 4 ? bytes[next() % 6] : bytes[next() % sizeof bytes];
        }
        if (length && next() % 3 == 0) part[0] = '.';
        for (const char* letters : {"l", "lf", "u", "uf", "m", "mf", "mm", "mmf"}) {
            for (bool capitalised : {false, true}) {
                options = Options();
                CaseOptions(letters);
                RuleOutcome expected = PlainRule(options.caseRule, part, capitalised);
                std::vector<char> buffer(part.begin(), part.end());
                buffer.push_back('\0');
                CaseState state;
                state.capitalisedSoFar = capitalised;
                int lettered = 0;
                int converted = ConvertCase(options.caseRule, state, buffer.data(), 1, &lettered);
                RuleOutcome got = {buffer.data(), converted, lettered, state.noLowerSeen, state.noUpperSeen,
                                   state.capitalisedSoFar};
                ASSERT_EQ(got, expected) << "-" << letters << " \"" << part << "\" capitalised "
                                         << capitalised;
            }
        }
    }
}

struct LocaleCaseRow {
    TestLocale locale;
    CaseRow row;
};

const LocaleCaseRow localeCaseRows[] = {
    // The C locale: ASCII letters only, a UTF-8 letter is bytes without case.
    {TestLocale::C, {"", "\xC3\x89" "COLE.TXT", "\xC3\x89" "cole.txt"}},
    // UTF-8: a multi-byte letter counts and changes like an ASCII one.
    {TestLocale::Utf8, {"", "ÉCOLE.TXT", "école.txt"}},
    {TestLocale::Utf8, {"", "ΑΘΗΝΑ.DOC", "αθηνα.doc"}},
    {TestLocale::Utf8, {"", "ÜBER.TXT", "über.txt"}},
    {TestLocale::Utf8, {"l", "Écolé.TXT", nullptr}},
    {TestLocale::Utf8, {"lf", "Écolé.TXT", "écolé.txt"}},
    {TestLocale::Utf8, {"le", "Écolé.TXT", "Écolé.txt"}},
    {TestLocale::Utf8, {"n", "ÉCOLE.TXT", "école.TXT"}},
    {TestLocale::Utf8, {"u", "über.txt", "ÜBER.TXT"}},
    {TestLocale::Utf8, {"u", "σς", "ΣΣ"}},
    {TestLocale::Utf8, {"", "ΣΣ", "σς"}},
    {TestLocale::Utf8, {"m", "ÉCOLE.TXT", "École.Txt"}},
    {TestLocale::Utf8, {"m", "école", "École"}},
    {TestLocale::Utf8, {"m", "École", nullptr}},
    {TestLocale::Utf8, {"mm", "ÉCOLE ÜBER.TXT", "École Über.Txt"}},
    // Unicode's full mappings: a part may grow or shrink.
    {TestLocale::Utf8, {"u", "straße.txt", "STRASSE.TXT"}},
    {TestLocale::Utf8, {"u", "ŉ.ﬀ", "ʼN.FF"}},
    {TestLocale::Utf8, {"u", "ΐ", "\u0399\u0308\u0301"}},
    {TestLocale::Utf8, {"l", "GROẞE.TXT", "große.txt"}},
    {TestLocale::Utf8, {"", "\u212A" "ELVIN.TXT", "kelvin.txt"}},
    {TestLocale::Utf8, {"", "\u2126" "HM.TXT", "ωhm.txt"}},
    // Turkish letters as Turkish writes them, the ASCII ones as ASCII.
    {TestLocale::Utf8, {"", "İZMİR.TXT", "izmir.txt"}},
    {TestLocale::Utf8, {"u", "ılık.txt", "ILIK.TXT"}},
    {TestLocale::Utf8, {"", "INDEX.TXT", "index.txt"}},
    {TestLocale::TurkishUtf8, {"", "INDEX.TXT", "index.txt"}},
    {TestLocale::TurkishUtf8, {"u", "index.txt", "INDEX.TXT"}},
    {TestLocale::TurkishUtf8, {"", "İZMİR.TXT", "izmir.txt"}},
    {TestLocale::TurkishUtf8, {"u", "ılık.txt", "ILIK.TXT"}},
    // Σ ends a word before a character of no case or at the part's end;
    // body and extension are words apart, '.' within a part is no end.
    {TestLocale::Utf8, {"", "ΟΔΟΣ.ΤΧΤ", "οδος.τχτ"}},
    {TestLocale::Utf8, {"", "ΟΔΟΣ ΣΑΣ", "οδος σας"}},
    {TestLocale::Utf8, {"", "ΟΔΟΣ.ΣΑΣ.ΤΧΤ", "οδοσ.σας.τχτ"}},
    {TestLocale::Utf8, {"", "Σ", "σ"}},
    {TestLocale::Utf8, {"m", "ΟΣ", "Ος"}},
    // Mixed case takes the title-case form for a capital.
    {TestLocale::Utf8, {"m", "ǆungla.txt", "ǅungla.Txt"}},
    {TestLocale::Utf8, {"m", "ǄUNGLA.TXT", "ǅungla.Txt"}},
    {TestLocale::Utf8, {"m", "ǅungla", nullptr}},
    {TestLocale::Utf8, {"mm", "ǆ ßig", "ǅ Ssig"}},
    {TestLocale::Utf8, {"mf", "ქართული.txt", "ქართული.Txt"}},
    {TestLocale::Utf8, {"m", "ქართული", nullptr}},
    // A title-case letter is a letter of neither case.
    {TestLocale::Utf8, {"u", "ǅ", "Ǆ"}},
    {TestLocale::Utf8, {"l", "ǅ", "ǆ"}},
    {TestLocale::Utf8, {"u", "ǅungla", "ǄUNGLA"}},
    {TestLocale::Utf8, {"l", "ǅUNGLA", "ǆungla"}},
    {TestLocale::Utf8, {"l", "ǅungla", nullptr}},
    // Nothing is reported for a name that does not change.
    {TestLocale::Utf8, {"", "ℝ", nullptr}},
    {TestLocale::Utf8, {"u", "ℝ", nullptr}},
    {TestLocale::Utf8, {"m", "ℝ", nullptr}},
    {TestLocale::Utf8, {"u", "ª", nullptr}},
    {TestLocale::Utf8, {"mm", "ᲐᲑ", "Აბ"}},
    // Invalid bytes are kept, beside letters that grow.
    {TestLocale::Utf8, {"u", "\xFF" "ß\xC3", "\xFF" "SS\xC3"}},
    {TestLocale::Utf8, {"l", "\xE2\x84" "Σ\xCE", "\xE2\x84" "σ\xCE"}},
    // Invalid and cut-short sequences are bytes without case.
    {TestLocale::Utf8, {"", "\xC9" "COLE.TXT", "\xC9" "cole.txt"}},
    {TestLocale::Utf8, {"", "AB\xC3", "ab\xC3"}},
    {TestLocale::Utf8, {"m", "\xC3" "ABC", "\xC3" "abc"}},
    // ISO-8859-1: the code page's letters above 127 change case.
    {TestLocale::Latin1, {"", "\xC9" "COLE.TXT", "\xE9" "cole.txt"}},
    {TestLocale::Latin1, {"u", "\xE9t\xE9.txt", "\xC9T\xC9.TXT"}},
    {TestLocale::Latin1, {"l", "\xC9" "col\xE9.TXT", nullptr}},
    {TestLocale::Latin1, {"m", "\xE9" "cole", "\xC9" "cole"}},
    {TestLocale::Latin1, {"u", "stra\xDF" "e", "STRA\xDF" "E"}},
    // Shift-JIS: the trail byte of a double-byte character is never a
    // letter (ア is 83 41, ソ is 83 5C); full-width letters change case.
    {TestLocale::ShiftJis, {"", "\x83\x41.TXT", "\x83\x41.txt"}},
    {TestLocale::ShiftJis, {"u", "\x83\x41.txt", "\x83\x41.TXT"}},
    {TestLocale::ShiftJis, {"", "\x83\x5C.TXT", "\x83\x5C.txt"}},
    {TestLocale::ShiftJis, {"m", "\x83\x41" "ABC", "\x83\x41" "abc"}},
    {TestLocale::ShiftJis, {"", "\x82\x60\x82\x61.TXT", "\x82\x81\x82\x82.txt"}},
    {TestLocale::ShiftJis, {"mm", "\x82\x81 \x82\x81" "b", "\x82\x60 \x82\x60" "b"}},
    // EUC-KR: 가 is B0 A1; full-width A is A3 C1, a is A3 E1.
    {TestLocale::EucKr, {"", "\xB0\xA1.TXT", "\xB0\xA1.txt"}},
    {TestLocale::EucKr, {"u", "\xB0\xA1x", "\xB0\xA1X"}},
    {TestLocale::EucKr, {"", "\xA3\xC1.TXT", "\xA3\xE1.txt"}},
    {TestLocale::EucKr, {"f", "\xA3\xE1\xA3\xC1", "\xA3\xE1\xA3\xE1"}},
    // GB18030: a second byte that looks like an ASCII letter is none (電腦資料
    // is EB 8A C4 58 D9 59 C1 CF, 學檔說 8C 57 99 6E D5 66, 關與 EA 50 C5 63);
    // a four-byte character stays whole (𠀀 is 95 32 82 36); full-width A is
    // A3 C1, a is A3 E1; a byte that begins no character is a byte of its own.
    {TestLocale::Gb18030, {"", "\xEB\x8A\xC4\x58\xD9\x59\xC1\xCF.TXT", "\xEB\x8A\xC4\x58\xD9\x59\xC1\xCF.txt"}},
    {TestLocale::Gb18030, {"u", "\x8C\x57\x99\x6E\xD5\x66.txt", "\x8C\x57\x99\x6E\xD5\x66.TXT"}},
    {TestLocale::Gb18030, {"", "\xEA\x50\xC5\x63.TXT", "\xEA\x50\xC5\x63.txt"}},
    {TestLocale::Gb18030, {"u", "\x95\x32\x82\x36" "abc", "\x95\x32\x82\x36" "ABC"}},
    {TestLocale::Gb18030, {"", "\xA3\xC1.TXT", "\xA3\xE1.txt"}},
    {TestLocale::Gb18030, {"", "\x81\x30" "ABC", "\x81\x30" "abc"}},
    // EUC-JP: full-width A (A3 C1), Greek Alpha (A6 A1) and Cyrillic A
    // (A7 A1) pair with A3 E1, A6 C1 and A7 D1; 丂 is 8F B0 A1.
    {TestLocale::EucJp, {"", "\xA3\xC1\xA6\xA1\xA7\xA1.TXT", "\xA3\xE1\xA6\xC1\xA7\xD1.txt"}},
    {TestLocale::EucJp, {"u", "\xA3\xE1\xA6\xC1\xA7\xD1", "\xA3\xC1\xA6\xA1\xA7\xA1"}},
    {TestLocale::EucJp, {"m", "\xA6\xC1\xA6\xC1", "\xA6\xA1\xA6\xC1"}},
    {TestLocale::EucJp, {"", "\x8F\xB0\xA1" "ABC", "\x8F\xB0\xA1" "abc"}},
};

TEST_F(CaseRuleTest, RenamesByTheCharactersOfTheLocale)
{
    std::string skipped;
    for (const LocaleCaseRow& lr : localeCaseRows) {
        const CaseRow& row = lr.row;
        std::string why;
        if (!UseTestLocale(lr.locale, &why)) {
            skipped += why + "\n";
            continue;
        }
        SetUp();
        CaseOptions(row.options);
        std::string from = std::string("/d/") + row.name;
        SCOPED_TRACE(std::string("-") + row.options + " " + row.name + " in " +
                     TestLocaleName(lr.locale, &why));
        Presented p = Present(from);
        EXPECT_EQ(p.result, 0);
        ExpectRename(row, p, from);
    }
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// A name whose new form would pass 255 bytes fails, in a run and in a check
// alike, and nothing is renamed; one of exactly 255 bytes is renamed.  ΐ
// (two bytes) upper-cases to three characters of six bytes.
TEST_F(CaseRuleTest, ANameThatWouldGrowPastTheLongestFails)
{
    std::string why;
    if (!UseTestLocale(TestLocale::Utf8, &why)) GTEST_SKIP() << why;
    auto times = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; i++) out += s;
        return out;
    };
    const struct {
        std::string name;
        bool fits;
    } rows[] = {
        {times("ΐ", 50), false},                     // the body alone too long
        {times("ΐ", 40) + "." + times("ΐ", 3), false},   // each part fits, not both
        {times("ΐ", 42) + "abc", true},              // 255 bytes
    };
    for (const auto& row : rows) {
        for (int check : {0, 1}) {
            SetUp();
            CaseOptions("u");
            options.checkOnly = check;
            SCOPED_TRACE(row.name + (check ? " in a check" : ""));
            Presented p = Present("/d/" + row.name);
            EXPECT_EQ(p.result, 0);
            EXPECT_EQ(work->counts.changed, row.fits ? 1 : 0);
            EXPECT_EQ(work->counts.failed, row.fits ? 0 : 1);
            EXPECT_EQ(p.err.find("(Unable to change!)") != std::string::npos, !row.fits) << p.err;
            EXPECT_EQ(fake.moves.size(), row.fits && !check ? 1u : 0u);
        }
    }
}

}  // namespace
