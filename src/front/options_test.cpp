#include "front/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "run/settings.h"
#include "zarn_run.h"
#include "platform/platform.h"

namespace {

std::vector<std::string> Names(NameList list)
{
    std::vector<std::string> names;
    for (NameNode* n = list; n; n = n->next) names.push_back(n->name);
    return names;
}

class Options : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSettings();
        ResetPlatform();
    }
    void TearDown() override
    {
        FreeNameList(settings.targets);
        FreeNameList(settings.excludes);
        ResetSettings();
    }
};

// The option fields a row expects; unnamed fields keep their defaults.
struct Expected {
    int toLower = 1;
    int toUpper = 0;
    int quietLevel = 2;
    int checkOnly = 0;
    int force = 0;
    int bodyPart = 0;
    int extPart = 0;
    int partsChosen = 0;
    int moreMixed = 0;
    int longNameMode = 1;
    int posixMatch = 0;
    int kinds = 1;
    int attrRequired = 0;
    int attrExcluded = 0;
    int recursive = 0;
};

struct SwitchRow {
    std::vector<std::string> words;
    Expected expected;
};

const SwitchRow switchRows[] = {
    // kinds, check, force, recursion, POSIX
    {{"-a"}, {.kinds = 3}},
    {{"-d"}, {.kinds = 2}},
    {{"-a", "-d"}, {.kinds = 2}},
    {{"-c"}, {.checkOnly = 1}},
    {{"-f"}, {.force = 1}},
    {{"-r"}, {.recursive = 1}},
    {{"-p"}, {.posixMatch = 1}},
    // name parts
    {{"-n"}, {.bodyPart = 1, .partsChosen = 1}},
    {{"-e"}, {.extPart = 1, .partsChosen = 1}},
    {{"-mne"}, {.toLower = 0, .bodyPart = 1, .extPart = 1, .partsChosen = 1}},
    // target case; nothing clears the more-mixed variant
    {{"-u"}, {.toLower = 0, .toUpper = 1}},
    {{"-m"}, {.toLower = 0}},
    {{"-um"}, {.toLower = 0}},
    {{"-mm"}, {.toLower = 0, .moreMixed = 1}},
    {{"-mmm"}, {.toLower = 0, .moreMixed = 1}},
    {{"-mm", "-l"}, {.moreMixed = 1}},
    {{"-mmu"}, {.toLower = 0, .toUpper = 1, .moreMixed = 1}},
    // quiet levels never go below 0
    {{"-q"}, {.quietLevel = 1}},
    {{"-qq"}, {.quietLevel = 0}},
    {{"-q", "-q"}, {.quietLevel = 0}},
    {{"-qqq"}, {.quietLevel = 0}},
    {{"-rqq"}, {.quietLevel = 0, .recursive = 1}},
    // .LONGNAME modes; each L starts again from 2
    {{"-L"}, {.longNameMode = 2}},
    {{"-L+"}, {.longNameMode = 3}},
    {{"-L-"}, {.longNameMode = 0}},
    {{"-L!"}, {.longNameMode = 4}},
    {{"-L!+"}, {.longNameMode = 6}},
    {{"-L+-"}, {.longNameMode = 1}},
    {{"-L!-"}, {.longNameMode = 4}},
    {{"-L+!"}, {.longNameMode = 4}},
    {{"-L!++"}, {.longNameMode = 6}},
    {{"-L+", "-L-"}, {.longNameMode = 0}},
    {{"-L+r"}, {.longNameMode = 3, .recursive = 1}},
    {{"-rL"}, {.longNameMode = 2, .recursive = 1}},
    // attributes: excluded after '-', required after '+'
    {{"-R"}, {.attrExcluded = 0x01}},
    {{"-HS"}, {.attrExcluded = 0x06}},
    {{"-RHSDA"}, {.attrExcluded = 0x37}},
    {{"+RHSDA"}, {.attrRequired = 0x37}},
    {{"+HS", "-RA"}, {.attrRequired = 0x06, .attrExcluded = 0x21}},
    {{"+H", "-H"}, {.attrRequired = 0x02, .attrExcluded = 0x02}},
    // lone '-' and '+' do nothing
    {{"-"}, {}},
    {{"+"}, {}},
};

TEST_F(Options, SwitchLettersSetTheirFields)
{
    for (const auto& row : switchRows) {
        ResetSettings();
        std::string where = ::testing::PrintToString(row.words);
        EXPECT_FALSE(ParseWords(row.words)) << where;
        const Expected& e = row.expected;
        EXPECT_EQ(settings.toLower, e.toLower) << where;
        EXPECT_EQ(settings.toUpper, e.toUpper) << where;
        EXPECT_EQ(settings.quietLevel, e.quietLevel) << where;
        EXPECT_EQ(settings.checkOnly, e.checkOnly) << where;
        EXPECT_EQ(settings.force, e.force) << where;
        EXPECT_EQ(settings.bodyPart, e.bodyPart) << where;
        EXPECT_EQ(settings.extPart, e.extPart) << where;
        EXPECT_EQ(settings.partsChosen, e.partsChosen) << where;
        EXPECT_EQ(settings.moreMixed, e.moreMixed) << where;
        EXPECT_EQ(settings.longNameMode, e.longNameMode) << where;
        EXPECT_EQ(settings.posixMatch, e.posixMatch) << where;
        EXPECT_EQ(settings.kinds, e.kinds) << where;
        EXPECT_EQ(settings.attrRequired, e.attrRequired) << where;
        EXPECT_EQ(settings.attrExcluded, e.attrExcluded) << where;
        EXPECT_EQ(settings.recursive, e.recursive) << where;
        EXPECT_EQ(settings.helpMode, 0) << where;
        EXPECT_EQ(settings.targets, nullptr) << where;
        EXPECT_EQ(settings.excludes, nullptr) << where;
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
        RunError error = ParseWords(row.words);
        EXPECT_EQ(error.code, 1) << ::testing::PrintToString(row.words);
        EXPECT_EQ(error.text, row.text) << ::testing::PrintToString(row.words);
    }
}

// Words that end the run without an error of their own: the help screen
// (code 0) and the version, each as soon as it is read.
struct EndRow {
    std::vector<std::string> words;
    int code;
    int helpMode;
    int version;
};

const EndRow endRows[] = {
    {{"-?"}, 0, 7, 0},
    {{"-r", "-h-", "-z"}, 0, 6, 0},
    {{"--help", "--bogus"}, 0, 7, 0},
    {{"--version", "-z"}, -1, 0, 1},
    {{"a", "--version", "@/nonexistent/list"}, -1, 0, 1},
};

TEST_F(Options, HelpAndVersionEndTheWordsRead)
{
    for (const auto& row : endRows) {
        ResetSettings();
        RunError error = ParseWords(row.words);
        std::string where = ::testing::PrintToString(row.words);
        EXPECT_EQ(error.code, row.code) << where;
        EXPECT_EQ(error.text, "") << where;
        EXPECT_EQ(settings.helpMode, row.helpMode) << where;
        EXPECT_EQ(settings.version, row.version) << where;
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
        FreeNameList(settings.targets);
        FreeNameList(settings.excludes);
        ResetSettings();
        EXPECT_FALSE(ParseWords(row.words)) << ::testing::PrintToString(row.words);
        EXPECT_EQ(Names(settings.targets), row.targets) << ::testing::PrintToString(row.words);
        EXPECT_EQ(Names(settings.excludes), row.excludes) << ::testing::PrintToString(row.words);
    }
}

TEST_F(Options, NamesWithSeparatorsAreStoredAbsolute)
{
    char cwd[PATH_BUF];
    ASSERT_EQ(QueryCurrentDir(0, cwd, sizeof cwd), 0);
    ASSERT_FALSE(ParseWords({"sub/x*", "-x", "./y"}));
    EXPECT_EQ(Names(settings.targets), std::vector<std::string>{std::string(cwd) + "/sub/x*"});
    EXPECT_EQ(Names(settings.excludes), std::vector<std::string>{std::string(cwd) + "/y"});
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
        FreeNameList(settings.targets);
        FreeNameList(settings.excludes);
        ResetSettings();
        EXPECT_FALSE(ParseWords(row.words)) << ::testing::PrintToString(row.words);
        EXPECT_EQ(Names(settings.targets), row.targets) << ::testing::PrintToString(row.words);
        EXPECT_EQ(Names(settings.excludes), row.excludes) << ::testing::PrintToString(row.words);
    }
    unlink(path);
    // Words before a help switch are read first.
    RunError error = ParseWords({"@/nonexistent/list", "-?"});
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
        ResetSettings();
        for (const char* name : {"ZARNOPT", "LOWEROPT", "VURAVOD"}) unsetenv(name);
    }
    void TearDown() override
    {
        for (const char* name : {"ZARNOPT", "LOWEROPT", "VURAVOD"}) unsetenv(name);
        ResetSettings();
    }
    std::string Chosen(const char* argv0)
    {
        SetProgramName(argv0);
        char name[PATH_BUF + 4];
        ChooseOptionVariable(name, sizeof name);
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

TEST(SetProgramName, NamePartCutAtFirstDot)
{
    for (const auto& row : programNameRows) {
        ResetSettings();
        SetProgramName(row.argv0);
        EXPECT_STREQ(runState.programName, row.programName) << row.argv0;
        EXPECT_STREQ(runState.invocationPath, row.invocationPath) << row.argv0;
    }
    ResetSettings();
}

}  // namespace
