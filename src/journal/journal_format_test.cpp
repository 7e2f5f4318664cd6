/*
 * These tests pin the text form of journal records from both sides: escaping fields, parsing
 * lines, encoding records and reading the header's time. Small tables of inputs and expected
 * results drive most of them, while the others run through byte values and positions or compare
 * two encoders with each other. Parsing changes its buffer in place and leaves the parsed fields
 * pointing into it, so each test parses a string of its own and keeps it alive while it checks the
 * fields. ASSERT guards what later lines index or rely on; EXPECT lets the remaining rows run.
 */
#include "journal/journal_format.h"

#include "journal/journal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string Escape(const std::string& text)
{
    // Room for the worst case, four bytes of \xHH for each byte, plus one. The extra byte matters
    // for empty text, where EscapedSize(0) is 1 and the lone "-" needs it.
    std::string out(EscapedSize(text.size()), '\0');
    // EscapeField writes no terminator and returns its count, so the string is cut to that count;
    // otherwise the unused zero bytes would stay in it and every comparison would fail.
    out.resize(EscapeField(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out.data()));
    return out;
}

}  // namespace

TEST(JournalFormat, EscapeKeepsPrintableBytesAndHexesTheRest)
{
    // The text is a std::string rather than a char pointer so that a row can hold a zero byte,
    // with its length given explicitly.
    struct Case {
        std::string text;
        std::string escaped;
    };
    // The whole UTF-8 sequence decides, not its first bytes: e2 80 8d, the joiner inside the
    // emoji, stays as it is, while e2 80 ae is escaped byte by byte. The literal before "b" is
    // split because a \x escape takes every hex digit that follows, and b is one. A lone "-"
    // becomes \x2d as the bare one means an empty field; "--" cannot be mistaken for it and stays.
    const Case cases[] = {
        {"README.TXT", "README.TXT"},
        {"my file", "my\\x20file"},
        {"a\nb", "a\\x0ab"},
        {"back\\slash", "back\\x5cslash"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"\x7f\x80\xff", "\\x7f\\x80\\xff"},
        {"!~", "!~"},
        // Printable characters of valid UTF-8 as they are; what reorders,
        // separates or hides text, and what is no character, escaped.
        {"caf\xc3\xa9 \xe6\x97\xa5\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb",
         "caf\xc3\xa9\\x20\xe6\x97\xa5\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb"},
        {"a\xe2\x80\xae" "b", "a\\xe2\\x80\\xaeb"},            // U+202E
        {"\xe2\x81\xa6\xe2\x80\xa8", "\\xe2\\x81\\xa6\\xe2\\x80\\xa8"},   // U+2066, U+2028
        {"\xc2\x85", "\\xc2\\x85"},                         // a C1 control
        {"\xc0\xaf\xed\xa0\x80", "\\xc0\\xaf\\xed\\xa0\\x80"},     // overlong, surrogate
        {"", "-"},
        {"-", "\\x2d"},
        {"--", "--"},
    };
    for (const Case& c : cases) EXPECT_EQ(Escape(c.text), c.escaped) << c.escaped;
}

// Names are judged eight bytes at a time: any byte, in any place of a
// block or of the tail, must come out as the byte-by-byte rule says.
TEST(JournalFormat, EscapeJudgesEveryByteInEveryPlace)
{
    const std::string plain = "ABCDEFGHIJKLMNOPQ";   // two blocks and a tail
    // An int, since an unsigned char would wrap from 255 to 0 and the loop would not end.
    for (int b = 0; b < 256; b++) {
        // This ASCII rule is enough for all 256 values: a single byte from 0x80 up between ASCII
        // letters is never valid UTF-8, so it must be escaped. Nor does '-' need a case of its
        // own, as the name around it is 17 bytes long.
        const bool kept = b > ' ' && b < 0x7F && b != '\\';
        char hex[8];
        snprintf(hex, sizeof hex, "\\x%02x", b);
        const std::string expected = kept ? std::string(1, static_cast<char>(b)) : hex;
        // Places 0 to 7 and 8 to 15 fall in the two blocks, and place 16 is the tail.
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
    // An ea record in the form of version 2, which has no inode after the kind. It is put together
    // by hand from escaped fields, so the reader is tested here without EncodeJournalLine.
    std::string line = "ea 7 d " + Escape("NAME\n") + " " + Escape(".LONGNAME") + " " + Escape(all) +
                       " " + Escape(std::string(1, '\0'));
    // A raw line feed would end the record early. Both the name and the old value hold one, so
    // this fails if either is left unescaped.
    ASSERT_EQ(line.find('\n'), std::string::npos);
    JournalLine parsed;
    // The reader writes into the string and may change the byte after it, here the string's own
    // terminator. From now on the fields point into line, which must be neither changed nor
    // destroyed before the checks below.
    ASSERT_EQ(ParseJournalLine(line.data(), line.size(), 2, &parsed), 0);
    EXPECT_EQ(parsed.kind, JOURNAL_EA);
    EXPECT_EQ(parsed.seq, 7u);
    EXPECT_TRUE(parsed.isDirectory);
    ASSERT_EQ(parsed.fieldCount, 4);
    EXPECT_EQ(std::string(parsed.field[0], parsed.length[0]), "NAME\n");
    // Read without its length on purpose or not, this works only because the reader ends each
    // field with a zero byte where the separating blank stood.
    EXPECT_EQ(std::string(parsed.field[1]), ".LONGNAME");
    // The length is needed here: the value begins with a zero byte, so read as a C string it would
    // be empty.
    EXPECT_EQ(std::string(parsed.field[2], parsed.length[2]), all);
    EXPECT_EQ(std::string(parsed.field[3], parsed.length[3]), std::string(1, '\0'));
}

// Every record the writer makes, of both versions, and lines that only
// look like them: a journal can be any file the user names.
TEST(JournalFormat, ParsesWhatTheWriterMakesAndRefusesTheRest)
{
    struct Case {
        // Header rows use 0, as ReadJournal does for the first line, when no header has told it
        // the version yet.
        int version;
        const char* line;
        int kind;          // -1: refused
        int fields;
        // For a header row this is the pid; records without a number give 0.
        uint64_t seq;
    };
    // The same text can be good in one version and refused in another. "mv 1 f 77 FOO foo" has
    // inode 77 in version 2, but version 1 has no inode, so 77 would be a name and one field is
    // left over. Likewise "-" is a real name in version 1 and an empty one, hence refused, in
    // version 2. Numbers are bounded by digits: 18 nines pass and 19 digits do not. A row added
    // here needs the version whose rule it tests.
    const Case cases[] = {
        // The records of this release: a redo, and the signal that stopped
        // a run; none of them before it.
        {0, "zarn-journal 4 pid 42 time 2026-01-02T03:04:05Z version 1.8", JOURNAL_HEADER, 2, 42},
        {4, "redo /s/zarn/0000000002.journal", JOURNAL_REDO, 1, 0},
        {4, "stop SIGINT", JOURNAL_STOP, 1, 0},
        {4, "stop SIGHUP", JOURNAL_STOP, 1, 0},
        {4, "stop SIGKILL", -1, 0, 0},
        {4, "stop", -1, 0, 0},
        {4, "redo relative", -1, 0, 0},
        {3, "redo /s/zarn/0000000002.journal", -1, 0, 0},
        {3, "stop SIGINT", -1, 0, 0},
        {0, "zarn-journal 5 pid 42 time 2026-01-02T03:04:05Z version 1.8", -1, 0, 0},
        // The release before: a directory's medium, an attribute write's
        // inode.
        {3, "dir /home/x\\x20y/ uuid:0123abcd", JOURNAL_DIR, 2, 0},
        {3, "dir / fsid:00000000deadbeef", JOURNAL_DIR, 2, 0},
        {3, "dir /a/ -", JOURNAL_DIR, 2, 0},
        {3, "ea 3 f 42 A .LONGNAME - \\x00\\x00\\x01\\x00b", JOURNAL_EA, 4, 3},
        {3, "ea 3 f - A .LONGNAME - \\x00\\x00\\x01\\x00b", JOURNAL_EA, 4, 3},
        {3, "mv 1 f 77 FOO foo", JOURNAL_MOVE, 2, 1},
        {4, "ln 4 f 42 link .zarn-9-1 DOCS/FILE.TXT docs/file.txt", JOURNAL_LINK, 4, 4},
        {4, "ln 4 f - link .zarn-9-1 /a/B\\x20C /a/b\\x20c", JOURNAL_LINK, 4, 4},
        // A link fix: never of a directory, its temporary name of zarn's
        // form, a target that is some text without a zero byte.
        {4, "ln 4 d 42 link .zarn-9-1 A a", -1, 0, 0},
        {4, "ln 4 f 42 link tmp A a", -1, 0, 0},
        {4, "ln 4 f 42 a/b .zarn-9-1 A a", -1, 0, 0},
        {4, "ln 4 f 42 link .zarn-9-1 - a", -1, 0, 0},
        {4, "ln 4 f 42 link .zarn-9-1 A\\x00 a", -1, 0, 0},
        {4, "ln 4 f 42 link .zarn-9-1 A", -1, 0, 0},
        {3, "ln 4 f 42 link .zarn-9-1 A a", -1, 0, 0},
        {3, "dir /a/", -1, 0, 0},
        {3, "dir /a/ UUID:01", -1, 0, 0},
        {3, "dir /a/ uuid\\x20x", -1, 0, 0},
        {3, "ea 3 f A .LONGNAME - -", -1, 0, 0},
        {2, "dir /a/ uuid:01", -1, 0, 0},
        // The records of the release before.
        {0, "zarn-journal 2 pid 42 time 2026-01-02T03:04:05Z version 1.7", JOURNAL_HEADER, 2, 42},
        {2, "cwd /home/x\\x20y", JOURNAL_CWD, 1, 0},
        {2, "cwd /", JOURNAL_CWD, 1, 0},
        {2, "cmd zarn\\x20-l\\x20'*'", JOURNAL_CMD, 1, 0},
        {2, "undo /s/zarn/0000000001.journal", JOURNAL_UNDO, 1, 0},
        {2, "dir /home/x\\x20y/", JOURNAL_DIR, 1, 0},
        {2, "dir /", JOURNAL_DIR, 1, 0},
        {2, "mv 1 f 77 FOO foo", JOURNAL_MOVE, 2, 1},
        {2, "mv 1 f - FOO foo", JOURNAL_MOVE, 2, 1},
        {2, "mv2 12 d 5 DIR .zarn-9-1 dir", JOURNAL_MOVE2, 3, 12},
        {2, "ea 3 f A .LONGNAME - \\x00\\x00\\x01\\x00b", JOURNAL_EA, 4, 3},
        {2, "ok 999999999999999999", JOURNAL_OK, 0, 999999999999999999u},
        {2, "fail 3", JOURNAL_FAIL, 0, 3},
        {2, "recovered", JOURNAL_RECOVERED, 0, 0},
        {2, "end", JOURNAL_END, 0, 0},
        // The previous release's.
        {0, "zarn-journal 1 pid 42", JOURNAL_HEADER, 0, 42},
        {1, "mv 1 f FOO foo", JOURNAL_MOVE, 2, 1},
        {1, "mv2 12 d DIR .zarn-9-1 dir", JOURNAL_MOVE2, 3, 12},
        {1, "mv 1 f - foo", JOURNAL_MOVE, 2, 1},
        {1, "ea 3 f A .LONGNAME  \\x00\\x00\\x01\\x00b", JOURNAL_EA, 4, 3},
        {1, "mv 1 f  foo", -1, 0, 0},
        {1, "mv 1 f 77 FOO foo", -1, 0, 0},
        {1, "recovered", -1, 0, 0},
        {1, "cwd /", -1, 0, 0},
        // Words, numbers, kinds and escapes the writer never makes.
        {2, "mv 1 f - FOO", -1, 0, 0},
        {2, "mv 1 f - FOO foo bar", -1, 0, 0},
        {2, "mv x f - FOO foo", -1, 0, 0},
        {2, "mv 0 f - FOO foo", -1, 0, 0},
        {2, "mv 01 f - FOO foo", -1, 0, 0},
        {2, "mv 1 x - FOO foo", -1, 0, 0},
        {2, "mv 1 f 0 FOO foo", -1, 0, 0},
        {2, "mv 1 f -1 FOO foo", -1, 0, 0},
        {2, "mv 1 f - FOO\\x4 foo", -1, 0, 0},
        {2, "mv 1 f - FOO\\y41 foo", -1, 0, 0},
        {2, "mv 1 f - FOO\\x4", -1, 0, 0},
        {2, "mv 1 f -  foo", -1, 0, 0},
        {2, "mv 1 f - FOO\tx foo", -1, 0, 0},
        {2, "ok", -1, 0, 0},
        {2, "ok 1234567890123456789", -1, 0, 0},
        {2, "end now", -1, 0, 0},
        {2, "", -1, 0, 0},
        {2, " ", -1, 0, 0},
        {2, "rm 1 f x", -1, 0, 0},
        {2, "zarn-journalx", -1, 0, 0},
        {0, "zarn-journal 3 pid 1", -1, 0, 0},
        {0, "zarn-journal 2 pid 1", -1, 0, 0},
        // Names that are not one component of their directory.
        {2, "mv 1 f - ..\\x2fvictim\\x2fsecret x", -1, 0, 0},
        {2, "mv 1 f - a/b x", -1, 0, 0},
        {2, "mv 1 f - secret\\x00.bak x", -1, 0, 0},
        {2, "mv 1 f - . x", -1, 0, 0},
        {2, "mv 1 f - x ..", -1, 0, 0},
        {2, "mv 1 f - - x", -1, 0, 0},
        {2, "mv2 1 f - A tmp a", -1, 0, 0},
        {2, "ea 1 f A user.other - -", -1, 0, 0},
        // Directories that are not absolute and plain.
        {2, "dir victim/", -1, 0, 0},
        {2, "dir /a/../victim/", -1, 0, 0},
        {2, "dir /a/./b/", -1, 0, 0},
        {2, "dir /a//b/", -1, 0, 0},
        {2, "dir /a/b", -1, 0, 0},
        {2, "dir /a\\x00/", -1, 0, 0},
        {2, "cwd relative", -1, 0, 0},
    };
    for (const Case& c : cases) {
        // A copy, because the reader changes the line in place and a string literal must not be
        // written to; c.line stays whole for the messages.
        std::string line = c.line;
        JournalLine parsed;
        int result = ParseJournalLine(line.data(), line.size(), c.version, &parsed);
        if (c.kind < 0) {
            EXPECT_EQ(result, -1) << c.line;
            continue;
        }
        // A good row that is refused leaves nothing to compare and ends the whole test, so the
        // rows after it do not run.
        ASSERT_EQ(result, 0) << c.line;
        EXPECT_EQ(parsed.kind, c.kind) << c.line;
        EXPECT_EQ(parsed.fieldCount, c.fields) << c.line;
        EXPECT_EQ(parsed.seq, c.seq) << c.line;
    }
}

// The writer and the reader are each other's inverse.
TEST(JournalFormat, EncodedRecordsParseBackToThemselves)
{
    std::string all;
    for (int b = 0; b < 256; b++) all += static_cast<char>(b);
    // The lengths are counted by hand and must match the text, for instance 8 + 18 = 26 for the
    // redo path. A header carries its version in the inode member. The ea value takes all 256
    // bytes, but the link target starts at all.data() + 1 and has 255, since a target with a zero
    // byte is refused. These pointers need all to outlive the table.
    const JournalLine lines[] = {
        {JOURNAL_HEADER, 42, false, JOURNAL_VERSION, 2, {"2026-01-02T03:04:05Z", "1.7"}, {20, 3}},
        {JOURNAL_CWD, 0, false, 0, 1, {"/a b/c"}, {6}},
        {JOURNAL_CMD, 0, false, 0, 1, {""}, {0}},
        {JOURNAL_DIR, 0, false, 0, 2, {"/x/", "uuid:0123abcd"}, {3, 13}},
        {JOURNAL_DIR, 0, false, 0, 2, {"/x/", ""}, {3, 0}},
        {JOURNAL_MOVE, 7, true, 123456789, 2, {"-", "a\nb"}, {1, 3}},
        {JOURNAL_MOVE2, 8, false, 0, 3, {"A", ".zarn-1-2", "a"}, {1, 9, 1}},
        {JOURNAL_EA, 9, false, 77, 4, {"n", ".LONGNAME", "", all.data()}, {1, 9, 0, all.size()}},
        {JOURNAL_LINK, 10, false, 78, 4, {"l", ".zarn-1-3", "../A B", all.data() + 1}, {1, 9, 6, all.size() - 1}},
        {JOURNAL_OK, 9, false, 0, 0, {}, {}},
        {JOURNAL_REDO, 0, false, 0, 1, {"/s/zarn/0000000002.journal"}, {26}},
        {JOURNAL_STOP, 0, false, 0, 1, {"SIGTERM"}, {7}},
        {JOURNAL_END, 0, false, 0, 0, {}, {}},
    };
    for (const JournalLine& line : lines) {
        std::string text(EncodedSize(line), '\0');
        text.resize(EncodeJournalLine(line, text.data()));
        // The first line feed must also be the last byte, which proves both that the record ends
        // in one and that none inside a field escaped unnoticed.
        ASSERT_EQ(text.find('\n'), text.size() - 1) << text;
        JournalLine back;
        // The line feed is left out of the length, as the reader expects. Parsing unescapes text
        // in place, so messages printed after this line show the changed bytes.
        ASSERT_EQ(ParseJournalLine(text.data(), text.size() - 1, JOURNAL_VERSION, &back), 0) << text;
        EXPECT_EQ(back.kind, line.kind) << text;
        EXPECT_EQ(back.seq, line.seq) << text;
        EXPECT_EQ(back.isDirectory, line.isDirectory) << text;
        EXPECT_EQ(back.inode, line.inode) << text;
        // Checked before the loop, which reads as many fields of back as line has.
        ASSERT_EQ(back.fieldCount, line.fieldCount) << text;
        for (int i = 0; i < line.fieldCount; i++)
            EXPECT_EQ(std::string(back.field[i], back.length[i]), std::string(line.field[i], line.length[i]))
                << text;
    }
}

// A step's record made before its number is known, with the number put in
// later, is the record made whole: in each form a journal may be written on.
TEST(JournalFormat, StepWithoutNumberIsTheRecordWithItsNumberLeftOut)
{
    std::string all;
    for (int b = 0; b < 256; b++) all += static_cast<char>(b);
    // Nothing here is parsed, so numbers the reader would refuse can be used: 0, and the largest
    // 64-bit value with its 20 digits. Together with 7, 10 and 999 they vary the width of the part
    // that is left out.
    const JournalLine steps[] = {
        {JOURNAL_MOVE, 7, true, 123456789, 2, {"-", "a\nb"}, {1, 3}},
        {JOURNAL_MOVE, 18446744073709551615u, false, 0, 2, {all.data() + 1, "x"}, {all.size() - 1, 1}},
        {JOURNAL_MOVE2, 10, false, 5, 3, {"A", ".zarn-1-2", "a"}, {1, 9, 1}},
        {JOURNAL_EA, 0, false, 77, 4, {"n", ".LONGNAME", "", "v"}, {1, 9, 0, 1}},
        {JOURNAL_LINK, 999, false, 78, 4, {"l", ".zarn-1-3", "../A B", "../a b"}, {1, 9, 6, 6}},
    };
    // Only the two encoders are compared, so the ln record takes part in versions 2 and 3 as well,
    // though the reader knows it from version 4 on.
    for (int version = 2; version <= JOURNAL_VERSION; version++) {
        for (const JournalLine& step : steps) {
            std::string whole(EncodedSize(step), '\0');
            whole.resize(EncodeJournalLine(step, whole.data(), version));
            std::string part(EncodedSize(step), '\0');
            size_t seqAt = 0;
            part.resize(EncodeStepWithoutNumber(step, part.data(), version, &seqAt));
            // Past the end, substr below would throw instead of reporting a failed check.
            ASSERT_LE(seqAt, part.size());
            // The blank and at most 20 digits take 21 bytes.
            char number[32];
            size_t numberLength = static_cast<size_t>(PutJournalNumber(number, step.seq) - number);
            // For the first step the number is " 7", blank included: "mv", then " 7", then " d
            // 123456789" and the names give the whole record. The blank belongs to the number, so
            // the part made beforehand must not hold it too.
            EXPECT_EQ(part.substr(0, seqAt) + std::string(number, numberLength) + part.substr(seqAt), whole)
                << "version " << version;
        }
    }
}

// The journal's time as the writer writes it, and edited times that name no
// instant 64 bits of nanoseconds can hold, or no instant at all.
TEST(JournalFormat, TimeIsReadOnlyWhereItCanBeCounted)
{
    // 0 stands for no time. The year 2200 is the last one taken, and its final nanosecond, about
    // 7.29e18, is still below the 64-bit limit of about 9.22e18. The rows with -5 are there
    // because sscanf accepts a sign within a field, so only the range checks in TimeNs refuse
    // them; the row with a blank for the T already stops sscanf after three fields.
    const struct {
        const char* text;
        int64_t ns;
    } cases[] = {
        {"2026-12-16T21:45:08.123456789Z", 1797457508123456789},
        {"1970-01-01T00:00:01.000000005Z", 1000000005},
        {"2200-12-31T23:59:59.999999999Z", 7289654399999999999},
        {"20-01-02T03:04:0.5Z", 0},
        {"1969-12-31T23:59:59.0Z", 0},
        {"9999-12-31T23:59:59.0Z", 0},
        {"2026-12-16T99:45:08.0Z", 0},
        {"2026-12-16T21:-5:08.0Z", 0},
        {"2026-12-16T21:45:08.-5Z", 0},
        {"2026-13-16T21:45:08.0Z", 0},
        {"2026-12-16 21:45:08", 0},
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.ns, TimeNs(c.text)) << c.text;
}
