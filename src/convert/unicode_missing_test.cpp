// A UTF-8 run on a system where ICU's library cannot be loaded: characters
// beyond ASCII have no case, the ASCII letters still change, and one
// warning says so however many names meet it.
#include "convert/convert_fakes.h"
#include "match/unicode_case.h"

#include "run/output.h"
#include "test_locales.h"

namespace {

int FailingOpen(char* why, int size)
{
    snprintf(why, static_cast<size_t>(size), "libicuuc.so.72: cannot open shared object file");
    return PERR_NOT_FOUND;
}

// Only Open may be called: a call of any other entry would crash the test.
const UnicodeOps missingUnicodeOps = {FailingOpen, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

class UnicodeMissingTest : public ConvertTest {
protected:
    void TearDown() override
    {
        UseCLocale();
        ConvertTest::TearDown();
        ForgetUnicodeCase();
        SetUnicodeWarning(nullptr);
    }
};

TEST_F(UnicodeMissingTest, LettersBeyondAsciiKeepTheirCaseAndOneWarningSaysSo)
{
    std::string why;
    if (!UseTestLocale(TestLocale::Utf8, &why)) GTEST_SKIP() << why;
    ForgetUnicodeCase();
    SetUnicodeWarning([](const char* text) { ReportNames({text}); });
    struct Row {
        const char* options;
        const char* name;
        const char* expected;  // null: the name is left alone
    };
    const Row rows[] = {
        {"", "ΑΘΗΝΑ.ΤΧΤ", nullptr},
        {"", "ΟΔΟΣ", nullptr},
        {"u", "straße", "STRAßE"},
        {"", "ÉCOLE.TXT", "École.txt"},
        {"m", "école", nullptr},
        {"mm", "ǄUNGLA ÜBER", "Ǆungla Über"},
    };
    std::string err;
    for (const Row& row : rows) {
        SetUp();
        unicodeOps = &missingUnicodeOps;
        CaseOptions(row.options);
        SCOPED_TRACE(std::string("-") + row.options + " " + row.name);
        const std::string from = std::string("/d/") + row.name;
        Presented p = Present(from);
        err += p.err;
        EXPECT_EQ(p.result, 0);
        if (row.expected) {
            ASSERT_EQ(fake.moves.size(), 1u);
            EXPECT_EQ(fake.moves[0].second, std::string("/d/") + row.expected);
        } else {
            EXPECT_TRUE(fake.moves.empty());
        }
    }
    // Case-blind matching compares such characters as they are.
    EXPECT_EQ(MatchName("é*", "École", MATCH_IGNORECASE), 1);
    EXPECT_EQ(MatchName("é*", "école", MATCH_IGNORECASE), 0);
    EXPECT_EQ(MatchName("k*", "\u212A", MATCH_IGNORECASE), 1);
    EXPECT_EQ(err, "zarn: Unicode's case data is not loaded (libicuuc.so.72: cannot open shared object file); "
                   "letters beyond ASCII are left as they are\n");
}

}  // namespace
