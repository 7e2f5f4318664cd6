#include "front/long_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarn_run.h"
#include "platform/platform.h"

namespace {

// A name spelt whole wins over the longer names it begins; a beginning is
// taken only when one name has it.
TEST(MatchLongOption, ExactNameWinsThenOnlyBeginning)
{
    const char* const names[] = {"undo", "undo-all", "history", "help"};
    struct Row {
        const char* typed;
        int found;
    } const rows[] = {
        {"undo", 0},
        {"undo-", 1},
        {"undo-all", 1},
        {"un", LONG_AMBIGUOUS},
        {"hi", 2},
        {"he", 3},
        {"h", LONG_AMBIGUOUS},
        {"", LONG_AMBIGUOUS},
        {"undo-all-x", LONG_UNKNOWN},
        {"x", LONG_UNKNOWN},
    };
    for (const Row& row : rows) {
        std::string typed = row.typed;
        EXPECT_EQ(MatchLongOption(names, 4, typed.data(), typed.size()), row.found) << row.typed;
    }
}

// What the words leave in the options; unnamed fields keep their defaults.
struct Row {
    std::vector<std::string> words;
    int code = -1;            // the error's code, -1 for none
    std::string text = "";    // the error's text as reported
    int jobs = 0;
    bool history = false;
    bool undo = false;
    std::string undoJournal = "";
    bool noJournal = false;
    bool nullLists = false;
    bool noProgress = false;
    std::vector<std::string> targets = {};
};

const Row rows[] = {
    // A value after '=' or as the next word, also after a beginning.
    {.words = {"--jobs", "2", "a"}, .jobs = 2, .targets = {"a"}},
    {.words = {"--jobs=3", "a"}, .jobs = 3, .targets = {"a"}},
    {.words = {"--jo", "4"}, .jobs = 4},
    {.words = {"--job=5"}, .jobs = 5},
    // Beginnings that one option has.
    {.words = {"--hist"}, .history = true},
    {.words = {"--no-j"}, .noJournal = true},
    {.words = {"--no-p"}, .noProgress = true},
    {.words = {"--nu"}, .nullLists = true},
    {.words = {"--u=J"}, .undo = true, .undoJournal = "J"},
    // An optional value only after '=': a next word is a target.
    {.words = {"--undo", "J"}, .undo = true, .targets = {"J"}},
    // Beginnings that several have: error 1 naming them in table order.
    {.words = {"--h"}, .code = 1, .text = "--h: Ambiguous option! (--help, --history)"},
    {.words = {"--no-"}, .code = 1, .text = "--no-: Ambiguous option! (--no-confirm, --no-journal, --no-progress)"},
    {.words = {"--n=2"}, .code = 1, .text = "--n: Ambiguous option! (--no-confirm, --no-journal, --no-progress, --null)"},
    {.words = {"--j=5"}, .code = 1, .text = "--j: Ambiguous option! (--jobs, --json)"},
    // Values missing, not taken, or bad: the word named as given.
    {.words = {"--jobs"}, .code = 1, .text = "--jobs: Missing argument!"},
    {.words = {"--jo", "x"}, .code = 1, .text = "x"},
    {.words = {"--jobs", "65"}, .code = 1, .text = "65"},
    {.words = {"--jo=0"}, .code = 1, .text = "--jo=0"},
    {.words = {"--jobs="}, .code = 1, .text = "--jobs="},
    {.words = {"--undo="}, .code = 1, .text = "--undo="},
    {.words = {"--hist=x"}, .code = 1, .text = "--hist=x"},
    {.words = {"--histories"}, .code = 1, .text = "--histories"},
};

TEST(ParseLongOption, NamesBeginningsAndValues)
{
    ResetPlatform();
    for (const Row& row : rows) {
        ParsedOptions p = ParseWords(row.words);
        const Options& o = p.options;
        std::string where = ::testing::PrintToString(row.words);
        std::string text;
        if (p.error) ErrorText(p.error, &text);
        EXPECT_EQ(p.error.code, row.code) << where;
        EXPECT_EQ(text, row.text) << where;
        EXPECT_EQ(o.jobs, row.jobs) << where;
        EXPECT_EQ(o.history, row.history) << where;
        EXPECT_EQ(o.undo, row.undo) << where;
        EXPECT_EQ(o.undoJournal ? o.undoJournal : "", row.undoJournal) << where;
        EXPECT_EQ(o.noJournal, row.noJournal) << where;
        EXPECT_EQ(o.nullLists, row.nullLists) << where;
        EXPECT_EQ(o.noProgress, row.noProgress) << where;
        std::vector<std::string> targets;
        for (NameNode* n = o.targets; n; n = n->next) targets.push_back(n->name);
        EXPECT_EQ(targets, row.targets) << where;
        FreeNameList(o.targets);
        FreeNameList(o.excludes);
    }
}

}  // namespace
