// The real character and signal tables.
#include <gtest/gtest.h>

#include <clocale>
#include <csignal>
#include <cstring>

#include "platform/platform.h"

// Runs the test body in the C.UTF-8 locale and goes back to "C" after it.
class Utf8Locale : public testing::Test {
protected:
    void SetUp() override
    {
        if (!setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale on this system";
    }
    void TearDown() override { setlocale(LC_CTYPE, "C"); }
};

TEST_F(Utf8Locale, DecodesCharactersAndTheirColumns)
{
    struct {
        const char* bytes;
        int length;
        uint32_t code;
        int width;
    } cases[] = {
        {"A", 1, 'A', 1},
        {"\xc3\xa9", 2, 0xe9, 1},            // e acute
        {"\xe4\xb8\xad", 3, 0x4e2d, 2},      // a CJK ideograph: two columns
        {"\xe2\x82\xac", 3, 0x20ac, 1},      // the euro sign
        {"\xcc\x81", 2, 0x301, 0},           // a combining accent: none
        {"\xf0\x9f\x98\x80", 4, 0x1f600, 2}, // an emoji
    };
    EXPECT_EQ(TextIsUtf8(), 1);
    for (const auto& c : cases) {
        uint32_t code = 0;
        EXPECT_EQ(DecodeChar(c.bytes, strlen(c.bytes), &code), c.length) << c.bytes;
        EXPECT_EQ(code, c.code) << c.bytes;
        EXPECT_EQ(CharWidth(code), c.width) << c.bytes;
    }
}

TEST_F(Utf8Locale, InvalidAndIncompleteBytesAreNoCharacter)
{
    uint32_t code = 0;
    EXPECT_EQ(DecodeChar("\xff", 1, &code), -1);
    EXPECT_EQ(DecodeChar("\x80", 1, &code), -1);
    EXPECT_EQ(DecodeChar("\xc0\xaf", 2, &code), -1);   // an overlong '/'
    // Only the bytes given are looked at: a sequence cut short is none.
    EXPECT_EQ(DecodeChar("\xe4\xb8\xad", 2, &code), -1);
    // The C1 control U+009B decodes; the report escapes it.
    EXPECT_EQ(DecodeChar("\xc2\x9b", 2, &code), 2);
    EXPECT_EQ(code, 0x9bu);
}

TEST_F(Utf8Locale, PrintableAsTheLocaleHasIt)
{
    // Letters, wide, combining and joining characters print; C1 controls,
    // the paragraph separator and an unassigned code point do not.
    for (uint32_t code : {0x41u, 0xe9u, 0x4e2du, 0x301u, 0x200du, 0x1f600u}) {
        EXPECT_EQ(CharPrintable(code), 1) << code;
    }
    for (uint32_t code : {0x9bu, 0x2029u, 0x378u}) EXPECT_EQ(CharPrintable(code), 0) << code;
}

TEST(TerminalText, CLocaleIsNotUtf8)
{
    setlocale(LC_CTYPE, "C");
    EXPECT_EQ(TextIsUtf8(), 0);
}

static int caughtSignal;
static void RecordSignal(int sig) { caughtSignal = sig; }

TEST(StopSignals, FirstSignalReachesTheHandlerAndIgnoredOnesStayIgnored)
{
    caughtSignal = 0;
    signal(SIGHUP, SIG_IGN);
    ASSERT_EQ(CatchStopSignals(RecordSignal), 0);
    raise(SIGHUP);
    EXPECT_EQ(caughtSignal, 0);
    raise(SIGTERM);
    EXPECT_EQ(caughtSignal, SIGTERM);
    // A second signal would end the test process: put the defaults back.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
}
