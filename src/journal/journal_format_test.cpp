#include "journal/journal_format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string Escape(const std::string& text)
{
    std::string out(EscapedSize(text.size()), '\0');
    out.resize(EscapeField(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out.data()));
    return out;
}

}  // namespace

TEST(JournalFormat, EscapeKeepsPrintableBytesAndHexesTheRest)
{
    struct Case {
        std::string text;
        std::string escaped;
    };
    const Case cases[] = {
        {"README.TXT", "README.TXT"},
        {"my file", "my\\x20file"},
        {"a\nb", "a\\x0ab"},
        {"back\\slash", "back\\x5cslash"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"\x7f\x80\xff", "\\x7f\\x80\\xff"},
        {"!~", "!~"},
    };
    for (const Case& c : cases) EXPECT_EQ(Escape(c.text), c.escaped) << c.escaped;
}

// Names are judged eight bytes at a time: any byte, in any place of a
// block or of the tail, must come out as the byte-by-byte rule says.
TEST(JournalFormat, EscapeJudgesEveryByteInEveryPlace)
{
    const std::string plain = "ABCDEFGHIJKLMNOPQ";   // two blocks and a tail
    for (int b = 0; b < 256; b++) {
        const bool kept = b > ' ' && b < 0x7F && b != '\\';
        char hex[8];
        snprintf(hex, sizeof hex, "\\x%02x", b);
        const std::string expected = kept ? std::string(1, static_cast<char>(b)) : hex;
        for (size_t at = 0; at < plain.size(); at++) {
            std::string name = plain;
            name[at] = static_cast<char>(b);
            EXPECT_EQ(Escape(name), plain.substr(0, at) + expected + plain.substr(at + 1))
                << b << " at " << at;
        }
    }
}

TEST(JournalFormat, EveryByteRoundTripsThroughALine)
{
    std::string all;
    for (int b = 0; b < 256; b++) all += static_cast<char>(b);
    std::string line = "ea 7 d " + Escape("NAME\n") + " " + Escape(".LONGNAME") + " " + Escape(all) +
                       " " + Escape(std::string(1, '\0'));
    ASSERT_EQ(line.find('\n'), std::string::npos);
    JournalLine parsed;
    ASSERT_EQ(ParseJournalLine(line.data(), line.size(), &parsed), 0);
    EXPECT_EQ(parsed.kind, JOURNAL_EA);
    EXPECT_EQ(parsed.seq, 7u);
    EXPECT_TRUE(parsed.isDirectory);
    ASSERT_EQ(parsed.fieldCount, 4);
    EXPECT_EQ(std::string(parsed.field[0], parsed.length[0]), "NAME\n");
    EXPECT_EQ(std::string(parsed.field[1]), ".LONGNAME");
    EXPECT_EQ(std::string(parsed.field[2], parsed.length[2]), all);
    EXPECT_EQ(std::string(parsed.field[3], parsed.length[3]), std::string(1, '\0'));
}

TEST(JournalFormat, ParsesEachRecordAndRefusesMalformedOnes)
{
    struct Case {
        const char* line;
        int kind;          // -1: refused
        int fields;
        uint64_t seq;
    };
    const Case cases[] = {
        // The records a run writes.
        {"zarn-journal 1 pid 42", JOURNAL_HEADER, 0, 0},
        {"dir /home/x\\x20y/", JOURNAL_DIR, 1, 0},
        {"mv 1 f FOO foo", JOURNAL_MOVE, 2, 1},
        {"mv2 12 d DIR .zarn-9-1 dir", JOURNAL_MOVE2, 3, 12},
        {"ok 9999999999999999999", JOURNAL_OK, 0, 9999999999999999999u},
        {"fail 3", JOURNAL_FAIL, 0, 3},
        {"end", JOURNAL_END, 0, 0},
        // Too few or too many words, bad numbers, kinds and escapes.
        {"mv 1 f FOO", -1, 0, 0},
        {"mv 1 f FOO foo bar", -1, 0, 0},
        {"mv x f FOO foo", -1, 0, 0},
        {"mv 1 x FOO foo", -1, 0, 0},
        {"mv 1 f FOO\\x4 foo", -1, 0, 0},
        {"mv 1 f FOO\\y41 foo", -1, 0, 0},
        {"mv 1 f  foo", -1, 0, 0},
        {"ok", -1, 0, 0},
        {"ok 12345678901234567890", -1, 0, 0},
        {"end now", -1, 0, 0},
        {"", -1, 0, 0},
        {"rm 1 f x", -1, 0, 0},
        {"zarn-journalx", -1, 0, 0},
    };
    for (const Case& c : cases) {
        std::string line = c.line;
        JournalLine parsed;
        int result = ParseJournalLine(line.data(), line.size(), &parsed);
        if (c.kind < 0) {
            EXPECT_EQ(result, -1) << c.line;
            continue;
        }
        ASSERT_EQ(result, 0) << c.line;
        EXPECT_EQ(parsed.kind, c.kind) << c.line;
        EXPECT_EQ(parsed.fieldCount, c.fields) << c.line;
        EXPECT_EQ(parsed.seq, c.seq) << c.line;
    }
}
