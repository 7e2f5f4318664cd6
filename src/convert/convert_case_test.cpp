#include "convert/convert_fakes.h"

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
    // Bytes from 0x80 up have no case and make no part lettered.
    {"l", "\xC4\xD6.TXT", "\xC4\xD6.txt"},
    {"l", "\xC4\xD6", nullptr},
    {"m", "\xE4" "BC", "\xE4" "bc"},
    {"u", "\xE4\xF6x.\xFF", "\xE4\xF6X.\xFF"},
    {"lf", "\xC3\x89T\xC3\xA9.TXT", "\xC3\x89t\xC3\xA9.txt"},
};

class CaseRuleTest : public ConvertTest {};

TEST_F(CaseRuleTest, RenamesByTheCaseRule)
{
    for (const CaseRow& row : caseRows) {
        SetUp();
        CaseOptions(row.options);
        std::string from = std::string("/d/") + row.name;
        Presented p = Present(from);
        SCOPED_TRACE(std::string("-") + row.options + " " + row.name);
        EXPECT_EQ(p.result, 0);
        if (row.expected) {
            ASSERT_EQ(fake.moves.size(), 1u);
            EXPECT_EQ(fake.moves[0].first, from);
            EXPECT_EQ(fake.moves[0].second, std::string("/d/") + row.expected);
            EXPECT_EQ(runState.changedCount, 1);
        } else {
            EXPECT_TRUE(fake.moves.empty());
            EXPECT_EQ(runState.changedCount, 0);
            EXPECT_EQ(p.out, "");
        }
    }
}

// The counter counts enabled parts holding a letter; capitalisedSoFar
// carries from one part to the next and is only ever cleared.
TEST_F(CaseRuleTest, CountsLetteredPartsAndCarriesTheCapitalisedFlag)
{
    CaseOptions("m");
    int lettered = 0;
    char empty[] = "";
    char digits[] = "123";
    char disabled[] = "ABC";
    capitalisedSoFar = true;
    EXPECT_EQ(ConvertCase(empty, 1, &lettered), 0);
    EXPECT_EQ(ConvertCase(digits, 1, &lettered), 0);
    EXPECT_EQ(ConvertCase(disabled, 0, &lettered), 0);
    EXPECT_EQ(lettered, 0);
    EXPECT_TRUE(capitalisedSoFar);
    EXPECT_STREQ(disabled, "ABC");

    char body[] = "Abc";
    char ext[] = ".Txt";
    EXPECT_EQ(ConvertCase(body, 1, &lettered), 0);
    EXPECT_TRUE(capitalisedSoFar);
    EXPECT_FALSE(noUpperSeen);
    EXPECT_FALSE(noLowerSeen);
    // A body that breaks the form makes an already capitalised extension
    // convert, into the same form.
    char broken[] = "ABC";
    EXPECT_EQ(ConvertCase(broken, 1, &lettered), 1);
    EXPECT_FALSE(capitalisedSoFar);
    settings.force = 1;
    EXPECT_EQ(ConvertCase(ext, 1, &lettered), 1);
    EXPECT_STREQ(ext, ".Txt");
    EXPECT_EQ(lettered, 3);
}

}  // namespace
