// End-to-end runs on names beyond ASCII, in the locale of the run, and on
// names that hold a '\'.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_locales.h"
#include "zarn_run.h"

namespace {

// Runs zarn in dir under locale, or skips the test when the locale cannot
// be had.
#define RUN_IN_LOCALE(result, dir, locale, ...)                                  \
    std::string why_;                                                            \
    std::string name_ = TestLocaleName(locale, &why_);                           \
    if (name_.empty()) GTEST_SKIP() << why_;                                     \
    RunResult result = ZarnIn(dir, name_, __VA_ARGS__)

RunResult ZarnIn(const ScratchDir& dir, const std::string& locale, const std::vector<std::string>& args)
{
    RunOptions opts;
    opts.cwd = dir.path();
    opts.env = {{"LC_ALL", locale}};
    if (!TestLocalePath().empty()) opts.env.push_back({"LOCPATH", TestLocalePath()});
    return RunZarnBinary(args, opts);
}

// Whether out holds a change line from old to new, whatever the padding.
bool HasChange(const std::string& out, const std::string& oldName, const std::string& newName)
{
    size_t at = out.find("\n " + oldName + " ");
    return at != std::string::npos && out.find(" => " + newName + "\n", at) != std::string::npos;
}

TEST(CharsetEndToEnd, Utf8LettersChangeCaseWholeNames)
{
    ScratchDir dir;
    for (const char* n : {"ÉCOLE.TXT", "ΑΘΗΝΑ.DOC", "ÜBER.TXT", "Écolé.TXT"}) dir.Make(n);
    RUN_IN_LOCALE(r, dir, TestLocale::Utf8, {"*"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(HasChange(r.out, "ÉCOLE.TXT", "école.txt")) << r.out;
    EXPECT_TRUE(HasChange(r.out, "ΑΘΗΝΑ.DOC", "αθηνα.doc")) << r.out;
    // A mixed-case body is left alone without -f.
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"Écolé.TXT", "école.txt", "über.txt", "αθηνα.doc"}));
}

TEST(CharsetEndToEnd, CLocaleChangesAsciiLettersOnly)
{
    ScratchDir dir;
    dir.Make("ÉCOLE.TXT");
    RUN_IN_LOCALE(r, dir, TestLocale::C, {"*"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"\xC3\x89" "cole.txt"}));
}

TEST(CharsetEndToEnd, PatternWithAUtf8LetterIgnoresItsCase)
{
    ScratchDir dir;
    dir.Make("ÉCOLE.TXT");
    dir.Make("ABC.TXT");
    RUN_IN_LOCALE(r, dir, TestLocale::Utf8, {"-c", "é*"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(HasChange(r.out, "ÉCOLE.TXT", "école.txt")) << r.out;
    EXPECT_EQ(r.out.find("ABC.TXT"), std::string::npos) << r.out;
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"ABC.TXT", "ÉCOLE.TXT"}));
}

TEST(CharsetEndToEnd, ShiftJisTrailByteIsNoLetter)
{
    // ア is 83 41: its second byte is no 'A'.
    ScratchDir dir;
    dir.Make("\x83\x41.TXT");
    dir.Make("\x83\x41" "B.txt");
    {
        RUN_IN_LOCALE(r, dir, TestLocale::ShiftJis, {"*"});
        EXPECT_EQ(r.status, 0);
    }
    // アB.txt keeps its name: its body is upper case, its extension lower.
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"\x83\x41.txt", "\x83\x41" "B.txt"}));
    RUN_IN_LOCALE(r, dir, TestLocale::ShiftJis, {"-u", "*"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"\x83\x41.TXT", "\x83\x41" "B.txt"}));
}

TEST(CharsetEndToEnd, EucKrLettersBesideHangul)
{
    // 가 is B0 A1, a full-width A is A3 C1 (a is A3 E1).
    ScratchDir dir;
    dir.Make("\xB0\xA1\xA3\xC1.TXT");
    RUN_IN_LOCALE(r, dir, TestLocale::EucKr, {"*"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"\xB0\xA1\xA3\xE1.txt"}));
}

TEST(CharsetEndToEnd, Latin1LettersOfTheCodePage)
{
    ScratchDir dir;
    dir.Make("\xC9" "COLE.TXT");
    RUN_IN_LOCALE(r, dir, TestLocale::Latin1, {"*"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"\xE9" "cole.txt"}));
}

// '\' is an ordinary byte of a Linux name: no separator of a target, a
// path or a name, and under -p the escape of the next character.
TEST(CharsetEndToEnd, BackslashIsAByteOfTheName)
{
    ScratchDir dir;
    dir.Make("A\\B.TXT");
    dir.Make("D\\E/X.TXT");
    RunOptions opts;
    opts.cwd = dir.path();
    RunResult r = RunZarnBinary({"-a", "*"}, opts);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(HasChange(r.out, "A\\B.TXT", "a\\b.txt")) << r.out;
    EXPECT_TRUE(HasChange(r.out, "D\\E/", "d\\e/")) << r.out;
    EXPECT_EQ(dir.Tree(), (std::vector<std::string>{"a\\b.txt", "d\\e/", "d\\e/X.TXT"}));
}

TEST(CharsetEndToEnd, EscapedStarUnderPosixMatchesOnlyAFileNamedStar)
{
    // Check mode only: a fault here would otherwise rename the entries of /.
    ScratchDir dir;
    dir.Make("*");
    dir.Make("abc");
    dir.Make("\\x");
    RunOptions opts;
    opts.cwd = dir.path();
    RunResult r = RunZarnBinary({"-c", "-p", "-u", "-a", "\\*"}, opts);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(AfterBanner(r.out),
              "\n" + dir.RealPath() + "/*\n\r    0\n\n TOTAL 0 name(s) can be converted. (check/debug mode)\n");
    // The pattern takes part of a name and reaches no other directory.
    r = RunZarnBinary({"-c", "-p", "-u", "[a-c]\\*"}, opts);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find(" => "), std::string::npos) << r.out;
    dir.Make("c*");
    r = RunZarnBinary({"-c", "-p", "-u", "[a-c]\\*"}, opts);
    EXPECT_TRUE(HasChange(r.out, "c*", "C*")) << r.out;
}

// Names of code pages whose characters only the locale's decoder tells
// apart.  GB18030: 電腦資料 is EB 8A C4 58 D9 59 C1 CF, 關與 EA 50 C5 63,
// 學 8C 57, 檔 99 6E, 說 D5 66 (second bytes that look like ASCII letters),
// 𠀀 95 32 82 36.  EUC-JP: full-width A, Greek Alpha and Cyrillic A are
// A3 C1, A6 A1 and A7 A1 (their lower-case forms A3 E1, A6 C1 and A7 D1),
// 丂 8F B0 A1.
struct MultibyteRow {
    TestLocale locale;
    std::vector<std::string> args;
    std::vector<std::string> before;
    std::vector<std::string> after;   // sorted bytewise
};

TEST(CharsetEndToEnd, MultibyteLocalesChangeOnlyWholeLetters)
{
    const MultibyteRow rows[] = {
        {TestLocale::Gb18030, {"-l", "*"},
         {"\xEB\x8A\xC4\x58\xD9\x59\xC1\xCF.TXT", "\xEA\x50\xC5\x63.TXT"},
         {"\xEA\x50\xC5\x63.txt", "\xEB\x8A\xC4\x58\xD9\x59\xC1\xCF.txt"}},
        {TestLocale::Gb18030, {"-u", "*"},
         {"\x8C\x57\x99\x6E\xD5\x66.txt", "\x95\x32\x82\x36\x99\x6E.txt"},
         {"\x8C\x57\x99\x6E\xD5\x66.TXT", "\x95\x32\x82\x36\x99\x6E.TXT"}},
        // '?' takes one whole character; 'y' is no byte of 資's.
        {TestLocale::Gb18030, {"-l", "?.TXT"},
         {"\x8C\x57.TXT", "\x95\x32\x82\x36.TXT", "AB.TXT"},
         {"AB.TXT", "\x8C\x57.txt", "\x95\x32\x82\x36.txt"}},
        {TestLocale::Gb18030, {"-c", "-l", "*y*"},
         {"\xEB\x8A\xC4\x58\xD9\x59\xC1\xCF.TXT"},
         {"\xEB\x8A\xC4\x58\xD9\x59\xC1\xCF.TXT"}},
        {TestLocale::EucJp, {"-l", "*"},
         {"\xA3\xC1\xA6\xA1\xA7\xA1.TXT"},
         {"\xA3\xE1\xA6\xC1\xA7\xD1.txt"}},
        {TestLocale::EucJp, {"-u", "*"},
         {"\xA3\xE1\xA6\xC1\xA7\xD1.txt"},
         {"\xA3\xC1\xA6\xA1\xA7\xA1.TXT"}},
        {TestLocale::EucJp, {"-l", "?.TXT"},
         {"\xA3\xC1.TXT", "\x8F\xB0\xA1.TXT", "AB.TXT"},
         {"AB.TXT", "\x8F\xB0\xA1.txt", "\xA3\xE1.txt"}},
    };
    std::string skipped;
    for (const MultibyteRow& row : rows) {
        std::string why;
        const std::string locale = TestLocaleName(row.locale, &why);
        if (locale.empty()) {
            skipped += why + "\n";
            continue;
        }
        ScratchDir dir;
        for (const std::string& name : row.before) dir.Make(name);
        RunResult r = ZarnIn(dir, locale, row.args);
        SCOPED_TRACE(locale + " " + row.args[row.args.size() - 2] + " " + row.args.back());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(dir.List(), row.after);
        // One report line per renamed name, none for a name not selected.
        size_t renamed = 0;
        for (const std::string& name : row.after)
            renamed += std::find(row.before.begin(), row.before.end(), name) == row.before.end();
        size_t lines = 0;
        for (size_t at = r.out.find(" => "); at != std::string::npos; at = r.out.find(" => ", at + 1)) lines++;
        EXPECT_EQ(lines, renamed) << r.out;
    }
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

}  // namespace
