/*
 * Checks the plan file from both ends: the text written for a plan, the same text read back,
 * edited texts that drop or rename steps, and texts that must be refused. The reading tests share
 * one four-step plan, built anew for each text because reading an accepted one changes the plan in
 * place. The last two tests leave the plan and check which options may stand together and how
 * their order on the command line settles confirm and edit.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "front/confirm.h"
#include "front/options.h"

namespace {

// dir must end with its slash: path is dir and name joined as they are, and dirLength is the one
// mark of where the name starts. For "/w/" and "A.TXT" it is 3. newBody takes the whole new name,
// extension included, as ReadEditedPlan does when it takes over an edited name.
PlannedStep Step(const char* dir, const char* name, const char* newName)
{
    PlannedStep step;
    step.path = std::string(dir) + name;
    step.dirLength = strlen(dir);
    step.newName = newName;
    step.newBody = newName;
    return step;
}

// Two folders, one of them with a name that needs escaping.
Plan TwoFolders()
{
    Plan plan;
    // Steps of one folder stand next to each other, since the writer begins a new "in" line
    // whenever the folder changes. "A.TXT" is in both folders, so a lookup by old name alone would
    // mix up steps 0 and 2.
    plan.steps = {Step("/w/", "A.TXT", "a.txt"), Step("/w/", "IPHONE MANUAL.TXT", "Iphone Manual.Txt"),
                  Step("/w/SUB DIR/", "A.TXT", "a.txt"), Step("/w/SUB DIR/", "#1.TXT", "#1.txt")};
    return plan;
}

const char BODY[] =
    "in /w/\n"
    "A.TXT -> a.txt\n"
    "IPHONE\\x20MANUAL.TXT -> Iphone\\x20Manual.Txt\n"
    "in /w/SUB\\x20DIR/\n"
    "A.TXT -> a.txt\n";

TEST(PlanEdit, FileNamesEveryStepUnderItsFolder)
{
    std::string text = PlanFileText(TwoFolders());
    ASSERT_EQ(text[0], '#');
    // The first newline ends the header and the second is the blank line written before each "in"
    // line.
    EXPECT_NE(text.find(std::string("\n\n") + "in /w/\nA.TXT -> a.txt\nIPHONE\\x20MANUAL.TXT"), std::string::npos)
        << text;
    // A name that begins with '#' does not begin a comment.
    EXPECT_NE(text.find("\nin /w/SUB\\x20DIR/\nA.TXT -> a.txt\n\\x231.TXT -> #1.txt\n"), std::string::npos) << text;
    // What the writer writes, the reader takes back as the plan unchanged.
    Plan plan = TwoFolders();
    // The header goes through the reader too, which passes over its '#' lines.
    ASSERT_FALSE(ReadEditedPlan(text.data(), text.size(), &plan));
    for (const PlannedStep& step : plan.steps) EXPECT_FALSE(step.dropped) << step.path;
    EXPECT_EQ(plan.steps[1].newName, "Iphone Manual.Txt");
}

TEST(PlanEdit, EditedTextDropsStepsAndTakesNewCase)
{
    struct Row {
        const char* edited;
        std::vector<bool> dropped;
        const char* newName1;   // the second step's new name after
    };
    // Steps not listed are dropped, so the empty text drops all four without an error. The second
    // row also covers CR LF ends and runs of blanks. In the third the step is dropped but newName
    // keeps its planned value, as only a step that stays takes the edited name.
    static const Row rows[] = {
        // A deleted line drops its step; comments and blank lines count as nothing.
        {"# note\n\nin /w/\nA.TXT -> a.txt\n", {false, true, true, true}, "Iphone Manual.Txt"},
        {"in /w/\r\nIPHONE\\x20MANUAL.TXT   ->   iPhone\\x20manual.txt\r\n", {true, false, true, true}, "iPhone manual.txt"},
        // A new name set back to the old one renames nothing.
        {"in /w/\nIPHONE\\x20MANUAL.TXT -> IPHONE\\x20MANUAL.TXT\n", {true, true, true, true}, "Iphone Manual.Txt"},
        {"", {true, true, true, true}, "Iphone Manual.Txt"},
    };
    for (const Row& row : rows) {
        Plan plan = TwoFolders();
        ASSERT_FALSE(ReadEditedPlan(row.edited, strlen(row.edited), &plan)) << row.edited;
        for (size_t i = 0; i < plan.steps.size(); i++) EXPECT_EQ(plan.steps[i].dropped, row.dropped[i]) << row.edited;
        EXPECT_EQ(plan.steps[1].newName, row.newName1) << row.edited;
    }
}

TEST(PlanEdit, RefusesWholePlanNamingTheLine)
{
    struct Row {
        const char* edited;
        const char* text;
    };
    // The line number counts every line, "in" lines included. An unescaped blank splits the old
    // name, so the last row has four words where three are needed.
    static const Row rows[] = {
        {"in /w/\nA.TXT -> b.txt\n", "line 2 of the plan gives a new name that differs from the old one beyond letter case"},
        {"in /w/\nA.TXT -> a.txt/\n", "line 2 of the plan gives a new name that differs"},
        {"in /w/\nA.TXT -> a.txt\nA.TXT -> A.txt\n", "line 3 of the plan names a rename a second time"},
        {"A.TXT -> a.txt\n", "line 1 of the plan names no planned rename"},
        {"in /w/\nB.TXT -> b.txt\n", "line 2 of the plan names no planned rename"},
        {"in /w/SUB/\nA.TXT -> a.txt\n", "line 2 of the plan names no planned rename"},
        {"in /w/\nA.TXT a.txt\n", "line 2 of the plan is neither"},
        {"in /w/\nA.TXT -> a\\x2.txt\n", "line 2 of the plan holds a name in a form the plan never has"},
        {"in /w/\nIPHONE MANUAL.TXT -> iphone\\x20manual.txt\n", "line 2 of the plan is neither"},
    };
    for (const Row& row : rows) {
        Plan plan = TwoFolders();
        RunError error = ReadEditedPlan(row.edited, strlen(row.edited), &plan);
        ASSERT_TRUE(error) << row.edited;
        EXPECT_EQ(error.code, 1);
        EXPECT_NE(error.text.find(row.text), std::string::npos) << error.text;
        for (const PlannedStep& step : plan.steps) EXPECT_FALSE(step.dropped) << "a refused plan is changed";
    }
}

TEST(PlanEdit, ConfirmAndEditRefuseWhatTheyCannotGoWith)
{
    Options options;
    EXPECT_FALSE(CheckConfirmOptions(options));
    options.confirm = true;
    EXPECT_FALSE(CheckConfirmOptions(options));
    options.checkOnly = true;
    RunError error = CheckConfirmOptions(options);
    ASSERT_TRUE(error);
    EXPECT_EQ(error.code, 1);
    EXPECT_EQ(error.text, "--confirm cannot go with -c");
    options.checkOnly = false;
    // confirm stays set from here on, yet the messages expected name --edit.
    options.edit = true;
    options.undo = true;
    EXPECT_EQ(CheckConfirmOptions(options).text, "--edit cannot go with --undo");
    // undo is still set, so this also fixes which of the two is named.
    options.redo = true;
    EXPECT_EQ(CheckConfirmOptions(options).text, "--edit cannot go with --redo");
    options.undo = options.redo = false;
    options.json = true;
    EXPECT_EQ(CheckConfirmOptions(options).text, "--edit cannot go with --json");
    options.json = false;
    options.fixLinks = true;
    EXPECT_EQ(CheckConfirmOptions(options).text, "--edit cannot go with --fix-links");
}

// --no-confirm takes back what came before it, as the option variable's
// words come before the command line's.
TEST(PlanEdit, NoConfirmTakesBackConfirmAndEdit)
{
    struct Row {
        std::vector<std::string> words;
        bool confirm, edit;
    };
    const Row rows[] = {
        {{"--confirm"}, true, false},
        {{"--edit"}, false, true},
        {{"--confirm", "--edit", "--no-confirm"}, false, false},
        {{"--no-confirm", "--edit"}, false, true},
    };
    for (const Row& row : rows) {
        std::vector<std::string> words = {"zarn"};
        words.insert(words.end(), row.words.begin(), row.words.end());
        words.push_back("*");
        std::vector<char*> argv;
        // The pointers lead into the strings of words, which must therefore be complete before
        // this loop: a later push_back could move them.
        for (std::string& word : words) argv.push_back(word.data());
        // argv ends with a null pointer that the count passed below leaves out.
        argv.push_back(nullptr);
        ParsedOptions parsed = ParseOptions(static_cast<int>(words.size()), argv.data());
        ASSERT_FALSE(parsed.error) << words[1];
        EXPECT_EQ(parsed.options.confirm, row.confirm) << words[1];
        EXPECT_EQ(parsed.options.edit, row.edit) << words[1];
        FreeNameList(parsed.options.targets);
    }
}

}  // namespace
