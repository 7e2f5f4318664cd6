#include "front/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "zarn_run.h"
#include "platform/platform.h"

namespace {

std::vector<std::string> Names(NameList list)
{
    std::vector<std::string> names;
    for (NameNode* n = list; n; n = n->next) names.push_back(n->name);
    return names;
}

// Parses the words; the name lists are freed when the test ends.
class Options : public ::testing::Test {
protected:
    ParsedOptions parsed;
    void SetUp() override { ResetPlatform(); }
    void TearDown() override { Free(); }
    void Free()
    {
        FreeNameList(parsed.options.targets);
        FreeNameList(parsed.options.excludes);
        parsed = ParsedOptions();
    }
    // The words parsed, after the lists of the words before are freed.
    const ParsedOptions& Parse(const std::vector<std::string>& words)
    {
        Free();
        parsed = ParseWords(words);
        return parsed;
    }
};

using C = CaseMode;
using Q = Quiet;
using L = LongNameMode;
using K = Kinds;

// The option fields a row expects; unnamed fields keep their defaults.
struct Expected {
    CaseMode caseMode = C::Lower;
    Quiet quiet = Q::Full;
    bool checkOnly = false;
    bool force = false;
    bool bodyPart = false;
    bool extPart = false;
    bool partsChosen = false;
    bool convertBody = true;
    bool convertExt = true;
    LongNameMode longNameMode = L::RealName;
    bool posixMatch = false;
    Kinds kinds = K::Files;
    unsigned attrRequired = 0;
    unsigned attrExcluded = 0;
    bool recursive = false;
    bool verbose = false;
    bool json = false;
};

struct SwitchRow {
    std::vector<std::string> words;
    Expected expected;
};

const SwitchRow switchRows[] = {
    // kinds, check, force, recursion, POSIX
    {{"-a"}, {.kinds = K::Both}},
    {{"-d"}, {.kinds = K::Directories}},
    {{"-a", "-d"}, {.kinds = K::Directories}},
    {{"-c"}, {.checkOnly = true}},
    {{"-f"}, {.force = true}},
    {{"-r"}, {.recursive = true}},
    {{"-p"}, {.posixMatch = true}},
    // name parts: without -n and -e both are converted
    {{"-n"}, {.bodyPart = true, .partsChosen = true, .convertExt = false}},
    {{"-e"}, {.extPart = true, .partsChosen = true, .convertBody = false}},
    {{"-mne"}, {.caseMode = C::Mixed, .bodyPart = true, .extPart = true, .partsChosen = true}},
    // target case; nothing clears the more-mixed variant
    {{"-u"}, {.caseMode = C::Upper}},
    {{"-m"}, {.caseMode = C::Mixed}},
    {{"-um"}, {.caseMode = C::Mixed}},
    {{"-mm"}, {.caseMode = C::MoreMixed}},
    {{"-mmm"}, {.caseMode = C::MoreMixed}},
    {{"-mm", "-l"}, {}},
    {{"-mm", "-l", "-m"}, {.caseMode = C::MoreMixed}},
    {{"-mmu"}, {.caseMode = C::Upper}},
    {{"-mmum"}, {.caseMode = C::MoreMixed}},
    // quiet levels never go below silent
    {{"-q"}, {.quiet = Q::Counts}},
    {{"-qq"}, {.quiet = Q::Silent}},
    {{"-q", "-q"}, {.quiet = Q::Silent}},
    {{"-qqq"}, {.quiet = Q::Silent}},
    {{"-rqq"}, {.quiet = Q::Silent, .recursive = true}},
    // .LONGNAME modes; each L starts again from the attribute alone
    {{"-L"}, {.longNameMode = L::LongName}},
    {{"-L+"}, {.longNameMode = L::Both}},
    {{"-L-"}, {.longNameMode = L::Off}},
    {{"-L!"}, {.longNameMode = L::FromLongName}},
    {{"-L!+"}, {.longNameMode = L::FromLongNameConverted}},
    {{"-L+-"}, {.longNameMode = L::RealName}},
    {{"-L-+"}, {.longNameMode = L::RealName}},
    {{"-L!-"}, {.longNameMode = L::FromLongName}},
    {{"-L!+-"}, {.longNameMode = L::FromLongName}},
    {{"-L+!"}, {.longNameMode = L::FromLongName}},
    {{"-L!++"}, {.longNameMode = L::FromLongNameConverted}},
    {{"-L+", "-L-"}, {.longNameMode = L::Off}},
    {{"-L+r"}, {.longNameMode = L::Both, .recursive = true}},
    {{"-rL"}, {.longNameMode = L::LongName, .recursive = true}},
    // attributes: excluded after '-', required after '+'
    {{"-R"}, {.attrExcluded = 0x01}},
    {{"-HS"}, {.attrExcluded = 0x06}},
    {{"-RHSDA"}, {.attrExcluded = 0x37}},
    {{"+RHSDA"}, {.attrRequired = 0x37}},
    {{"+HS", "-RA"}, {.attrRequired = 0x06, .attrExcluded = 0x21}},
    {{"+H", "-H"}, {.attrRequired = 0x02, .attrExcluded = 0x02}},
    // the reason of each failure; JSON Lines in place of the report
    {{"-v"}, {.verbose = true}},
    {{"-rvq"}, {.quiet = Q::Counts, .recursive = true, .verbose = true}},
    {{"--verbose"}, {.verbose = true}},
    {{"--json"}, {.json = true}},
    // lone '-' and '+' do nothing
    {{"-"}, {}},
    {{"+"}, {}},
};

TEST_F(Options, SwitchLettersSetTheirFields)
{
    for (const auto& row : switchRows) {
        std::string where = ::testing::PrintToString(row.words);
        EXPECT_FALSE(Parse(row.words).error) << where;
        const ::Options& o = parsed.options;
        const Expected& e = row.expected;
        EXPECT_EQ(o.caseRule.mode, e.caseMode) << where;
        EXPECT_EQ(o.quiet, e.quiet) << where;
        EXPECT_EQ(o.checkOnly, e.checkOnly) << where;
        EXPECT_EQ(o.caseRule.force, e.force) << where;
        EXPECT_EQ(o.bodyPart, e.bodyPart) << where;
        EXPECT_EQ(o.extPart, e.extPart) << where;
        EXPECT_EQ(o.caseRule.partsChosen, e.partsChosen) << where;
        EXPECT_EQ(o.convertBody, e.convertBody) << where;
        EXPECT_EQ(o.convertExt, e.convertExt) << where;
        EXPECT_EQ(o.longNameMode, e.longNameMode) << where;
        EXPECT_EQ(o.posixMatch, e.posixMatch) << where;
        EXPECT_EQ(o.kinds, e.kinds) << where;
        EXPECT_EQ(o.attrRequired, e.attrRequired) << where;
        EXPECT_EQ(o.attrExcluded, e.attrExcluded) << where;
        EXPECT_EQ(o.recursive, e.recursive) << where;
        EXPECT_EQ(o.verbose, e.verbose) << where;
        EXPECT_EQ(o.json, e.json) << where;
        EXPECT_EQ(o.help, HelpMode::Short) << where;
        EXPECT_EQ(o.targets, nullptr) << where;
        EXPECT_EQ(o.excludes, nullptr) << where;
    }
}

struct ErrorRow {
    std::vector<std::string> words;
    const char* text;
};

const ErrorRow errorRows[] = {
    // unknown switch letters: the rest of the word from that letter
    {{"-z"}, "z"},
    {{"-rZq"}, "Zq"},
    {{"-L+y"}, "y"},
    {{"-x", "a", "-s"}, "s"},
    {{"+r"}, "r"},
    {{"+HX"}, "X"},
    // missing arguments
    {{"-x"}, "x: Missing argument!"},
    {{"-rx@"}, "x: Missing argument!"},
    {{"-@"}, "t: Missing argument!"},
    {{"-@", ":x"}, "t: Missing argument!"},
    // an error before a help switch wins
    {{"-z", "-?"}, "z"},
};

TEST_F(Options, BadWordsAreError1)
{
    for (const auto& row : errorRows) {
        const RunError& error = Parse(row.words).error;
        EXPECT_EQ(error.code, 1) << ::testing::PrintToString(row.words);
        EXPECT_EQ(error.text, row.text) << ::testing::PrintToString(row.words);
    }
}

// Words that end the run without an error of their own: the help screen
// (code 0) and the version, each as soon as it is read.
struct EndRow {
    std::vector<std::string> words;
    int code;
    HelpMode help;
    bool version;
};

const EndRow endRows[] = {
    {{"-?"}, 0, HelpMode::FullPaged, false},
    {{"-r", "-h-", "-z"}, 0, HelpMode::Full, false},
    {{"--help", "--bogus"}, 0, HelpMode::FullPaged, false},
    {{"--version", "-z"}, -1, HelpMode::Short, true},
    {{"a", "--version", "@/nonexistent/list"}, -1, HelpMode::Short, true},
};

TEST_F(Options, HelpAndVersionEndTheWordsRead)
{
    for (const auto& row : endRows) {
        const ParsedOptions& p = Parse(row.words);
        std::string where = ::testing::PrintToString(row.words);
        EXPECT_EQ(p.error.code, row.code) << where;
        EXPECT_EQ(p.error.text, "") << where;
        EXPECT_EQ(p.options.help, row.help) << where;
        EXPECT_EQ(p.options.version, row.version) << where;
    }
}

struct NameRow {
    std::vector<std::string> words;
    std::vector<std::string> targets;
    std::vector<std::string> excludes;
};

const NameRow nameRows[] = {
    {{"b", "a"}, {"b", "a"}, {}},
    // the exclusion state lasts until a word beginning with '-' or '+'
    {{"-x", "*.Z", "a"}, {}, {"*.Z", "a"}},
    {{"-x*.Z", "a"}, {}, {"*.Z", "a"}},
    {{"-x", "*.Z", "-", "a"}, {"a"}, {"*.Z"}},
    {{"-x", "*.Z", "+", "a"}, {"a"}, {"*.Z"}},
    {{"-x", "*.Z", "-r", "a"}, {"a"}, {"*.Z"}},
    {{"-rx", "n", "a"}, {}, {"n", "a"}},
    // an x argument is taken whatever it begins with
    {{"-x", "-r"}, {}, {"-r"}},
    {{"-x", "+H"}, {}, {"+H"}},
    {{"-x@", "@foo"}, {}, {"@foo"}},
    {{"-x@foo"}, {}, {"foo"}},
    // escaped targets
    {{"-@", "-r"}, {"-r"}, {}},
    {{"-@:x"}, {":x"}, {}},
    {{"-@@list"}, {"@list"}, {}},
    {{"-x", "a", "-@", "b", "c"}, {"b", "c"}, {"a"}},
    // empty words are names of the list that is current
    {{""}, {""}, {}},
    {{"-@", ""}, {""}, {}},
    {{"-x", "a", ""}, {}, {"a", ""}},
    {{"-x", ""}, {}, {""}},
};

TEST_F(Options, NamesGoToTheListThatIsCurrent)
{
    for (const auto& row : nameRows) {
        EXPECT_FALSE(Parse(row.words).error) << ::testing::PrintToString(row.words);
        EXPECT_EQ(Names(parsed.options.targets), row.targets) << ::testing::PrintToString(row.words);
        EXPECT_EQ(Names(parsed.options.excludes), row.excludes) << ::testing::PrintToString(row.words);
    }
}

TEST_F(Options, NamesWithSeparatorsAreStoredAbsolute)
{
    char cwd[PATH_BUF];
    ASSERT_EQ(QueryCurrentDir(cwd, sizeof cwd), 0);
    ASSERT_FALSE(Parse({"sub/x*", "-x", "./y"}).error);
    EXPECT_EQ(Names(parsed.options.targets), std::vector<std::string>{std::string(cwd) + "/sub/x*"});
    EXPECT_EQ(Names(parsed.options.excludes), std::vector<std::string>{std::string(cwd) + "/y"});
}

TEST_F(Options, ListFilesFeedTheListThatIsCurrent)
{
    char path[] = "/tmp/zarn-list-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "one\ntwo\n", 8), 8);
    close(fd);
    std::string list = std::string("@") + path;
    struct Row {
        std::vector<std::string> words;
        std::vector<std::string> targets;
        std::vector<std::string> excludes;
    };
    const Row rows[] = {
        {{"a", list}, {"a", "one", "two"}, {}},
        {{"-x", list}, {}, {"one", "two"}},
        {{"-x", "a", list}, {}, {"a", "one", "two"}},
        // an escaped name is never read as a list file, and the exclusion
        // state stays on after it
        {{"-x@", "@foo", list}, {}, {"@foo", "one", "two"}},
        {{"-@", "@x", list}, {"@x", "one", "two"}, {}},
    };
    for (const auto& row : rows) {
        EXPECT_FALSE(Parse(row.words).error) << ::testing::PrintToString(row.words);
        EXPECT_EQ(Names(parsed.options.targets), row.targets) << ::testing::PrintToString(row.words);
        EXPECT_EQ(Names(parsed.options.excludes), row.excludes) << ::testing::PrintToString(row.words);
    }
    unlink(path);
    // Words before a help switch are read first.
    const RunError& error = Parse({"@/nonexistent/list", "-?"}).error;
    EXPECT_EQ(error.code, 2);
    EXPECT_EQ(error.text, "/nonexistent/list");
}

// ---- The option variable ------------------------------------------------

struct SplitRow {
    const char* value;
    std::vector<std::string> words;
};

const SplitRow splitRows[] = {
    // separators
    {"", {}},
    {" \t\n ", {}},
    {"a b", {"a", "b"}},
    {"  a\t\tb\n", {"a", "b"}},
    // quotation
    {"\"a b\" c", {"a b", "c"}},
    {"a\"b c\"d", {"ab cd"}},
    {"\"a", {"a"}},
    {"\"a b", {"a b"}},
    // empty words
    {"\"\"", {""}},
    {"a \"\" b", {"a", "", "b"}},
    {"\"\" \"\"", {"", ""}},
    {"\"\"\"\"", {""}},
    // backslash runs before a quote halve; an odd one out makes it literal
    {"\\\"a", {"\"a"}},
    {"\\\\\"a b\"", {"\\a b"}},
    {"\\\\\\\"a b", {"\\\"a", "b"}},
    {"\"a\\\" b\"", {"a\" b"}},
    // backslashes elsewhere stand as they are
    {"a\\b", {"a\\b"}},
    {"a\\\\b c\\", {"a\\\\b", "c\\"}},
    {"\\\\", {"\\\\"}},
};

void Collect(const char* text, int length, void* context)
{
    EXPECT_EQ(static_cast<int>(strlen(text)), length);
    static_cast<std::vector<std::string>*>(context)->push_back(std::string(text, length));
}

TEST(SplitEnvWords, SplitsByShellLikeRules)
{
    for (const auto& row : splitRows) {
        std::vector<std::string> words;
        EXPECT_EQ(SplitEnvWords(row.value, Collect, &words), static_cast<int>(row.words.size()))
            << row.value;
        EXPECT_EQ(words, row.words) << row.value;
    }
}

class OptionVariable : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"ZARNOPT", "LOWEROPT", "VURAVOD"}) unsetenv(name);
    }
    void TearDown() override
    {
        for (const char* name : {"ZARNOPT", "LOWEROPT", "VURAVOD"}) unsetenv(name);
    }
    std::string Chosen(const char* argv0)
    {
        char name[PATH_BUF + 4];
        ChooseOptionVariable(MakeProgramName(argv0), name, sizeof name);
        return name;
    }
};

TEST_F(OptionVariable, NamedAfterTheProgramElseVuravod)
{
    EXPECT_EQ(Chosen("/usr/bin/zarn"), "VURAVOD");
    setenv("LOWEROPT", "-q", 1);
    EXPECT_EQ(Chosen("/opt/lower.exe"), "LOWEROPT");
    EXPECT_EQ(Chosen("/usr/bin/zarn"), "VURAVOD");
    // A variable that exists with an empty value is still the one read.
    setenv("ZARNOPT", "", 1);
    setenv("VURAVOD", "-z", 1);
    EXPECT_EQ(Chosen("zarn"), "ZARNOPT");
}

TEST_F(OptionVariable, WordsGoBetweenProgramNameAndCommandLine)
{
    char a0[] = "zarn", a1[] = "x", a2[] = "-r";
    char* original[] = {a0, a1, a2, nullptr};
    int argc = 3;
    char** argv = original;
    setenv("ZARNOPT", " -q \"a b\"  \"\" ", 1);
    MergeEnvOptions(&argc, &argv, "ZARNOPT");
    ASSERT_EQ(argc, 6);
    std::vector<std::string> words(argv, argv + argc);
    EXPECT_EQ(words, (std::vector<std::string>{"zarn", "-q", "a b", "", "x", "-r"}));
    EXPECT_EQ(argv[argc], nullptr);
    // The variable's value is left as it was.
    EXPECT_STREQ(getenv("ZARNOPT"), " -q \"a b\"  \"\" ");
}

TEST_F(OptionVariable, AbsentEmptyOrBlankChangesNothing)
{
    char a0[] = "zarn", a1[] = "x";
    char* original[] = {a0, a1, nullptr};
    for (const char* value : {static_cast<const char*>(nullptr), "", " \t\n"}) {
        if (value) {
            setenv("ZARNOPT", value, 1);
        } else {
            unsetenv("ZARNOPT");
        }
        int argc = 2;
        char** argv = original;
        MergeEnvOptions(&argc, &argv, "ZARNOPT");
        EXPECT_EQ(argc, 2);
        EXPECT_EQ(argv, original);
    }
}

struct NameRowArgv0 {
    const char* argv0;
    const char* programName;
    const char* invocationPath;
};

const NameRowArgv0 programNameRows[] = {
    {"/usr/local/bin/zarn", "zarn", "/usr/local/bin/zarn"},
    {"/opt/tools/LOWER.EXE", "LOWER", "/opt/tools/LOWER"},
    {"zarn.exe", "zarn", "zarn"},
    // only the name part is cut at its first '.'
    {"./a.b.c", "a", "./a"},
    {"dir.d/zarn", "zarn", "dir.d/zarn"},
    // '\' is a byte of a Linux name, no separator
    {"tools\\ZARN.EXE", "tools\\ZARN", "tools\\ZARN"},
    // ':' is part of a name on a system without drives
    {"/x/a:b.exe", "a:b", "/x/a:b"},
    {"", "", ""},
};

TEST(MakeProgramName, NamePartCutAtFirstDot)
{
    for (const auto& row : programNameRows) {
        ProgramName program = MakeProgramName(row.argv0);
        EXPECT_STREQ(program.name, row.programName) << row.argv0;
        EXPECT_STREQ(program.invocationPath, row.invocationPath) << row.argv0;
    }
}

}  // namespace
