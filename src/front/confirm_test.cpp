// The question and the editor of a plan, against fakes of the terminal
// and the editor: what the user answers or the editor leaves decides the
// plan, and nothing else does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "front/confirm.h"
#include "platform/platform.h"
#include "run/output.h"
#include "run/stop.h"

namespace {

// The fake terminal: whether it opens, the answer it gives (or -1, the
// end of input), and what was written to it.
int openResult = 0;
// SetUp leaves this one as it is, so a test that reads a line has to set it itself.
const char* answer = "";
// Only a negative value is passed on; for zero or more the fake returns the length of the answer
// instead.
int answerResult = 0;
std::string written;

int FakeOpen(int* fd)
{
    *fd = 7;
    return openResult;
}
int FakeRows(int) { return 0; }
int FakeWrite(int, const char* text, size_t len)
{
    // Appending joins a question written in several pieces, so the test can compare it as one
    // text.
    written.append(text, len);
    return 0;
}
// The stop callback is never called here: a test plays a stop by putting PERR_INTERRUPTED in
// answerResult.
int FakeReadLine(int, char* buf, int size, bool (*)())
{
    snprintf(buf, static_cast<size_t>(size), "%s", answer);
    return answerResult < 0 ? answerResult : static_cast<int>(strlen(buf));
}
int FakeClose(int) { return 0; }
const AskOps fakeAskOps = {FakeOpen, FakeRows, FakeWrite, FakeReadLine, FakeClose};

// The fake editor: the file it was given, the text it leaves, its status.
std::string fileText;
// Not reset by SetUp either; each row of the editor test sets its own.
std::string editedText;
int editorStatus = 0;
bool removed = false;

// Nothing reaches the disk: the text is kept for the test to look at, and the path is a made-up
// one that FakeRead ignores.
int FakeCreate(const char*, const char* text, size_t len, char* path, int size)
{
    fileText.assign(text, len);
    snprintf(path, static_cast<size_t>(size), "/fake/plan");
    return 0;
}
int FakeRead(const char*, char** text, size_t* len)
{
    *text = static_cast<char*>(malloc(editedText.size() + 1));
    // The extra byte is the ending NUL, which *len does not count; an empty edited text still
    // gives a buffer of one byte.
    memcpy(*text, editedText.c_str(), editedText.size() + 1);
    *len = editedText.size();
    return 0;
}
int FakeRemove(const char*)
{
    removed = true;
    return 0;
}
int FakeEditor(const char*, const char*) { return editorStatus; }
const EditOps fakeEditOps = {FakeCreate, FakeRead, FakeRemove, FakeEditor};

// The walk of a plan of two steps in one folder, with no report.
int TwoSteps(Run& run, const ProgramName&)
{
    for (const char* name : {"A.TXT", "B.TXT"}) {
        PlannedStep step;
        step.path = std::string("/w/") + name;
        // Counts "/w/" with its closing slash, so the name in "/w/A.TXT" starts at offset 3.
        step.dirLength = 3;
        step.newName = name;
        // tolower is undefined for a negative char, hence the cast; A.TXT becomes a.txt.
        for (char& c : step.newName) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        run.plan->BeginSlot();
        run.plan->EndStep(step);
    }
    return 0;
}
void NoSummary(const Options&, const RunCounts&) {}

class AgreePlanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // AgreePlan reaches the terminal and the editor through these pointers, so the fakes must
        // be in place before it is called.
        askOps = &fakeAskOps;
        editOps = &fakeEditOps;
        openResult = 0;
        answerResult = 0;
        written.clear();
        editorStatus = 0;
        removed = false;
        ResetStop();
    }
    void TearDown() override { ResetPlatform(); }

    PlanAnswer Agree(const Options& options, Plan* plan, RunError* error)
    {
        JournalWriter idle;
        // Starts as Yes so that a No seen by a test was set by AgreePlan and is not a leftover.
        PlanAnswer result = PlanAnswer::Yes;
        *error = AgreePlan(options, ProgramName(), idle, TwoSteps, NoSummary, plan, &result);
        return result;
    }
};

TEST_F(AgreePlanTest, OnlyYesCarriesOutThePlan)
{
    struct Row {
        const char* typed;
        int result;
        PlanAnswer expected;
    };
    // Letter case and blanks around the word do not count, but the whole line must be the word: "
    // y " agrees, while "yess" and "y n" do not. In the last row the interruption outweighs the
    // typed y.
    const Row rows[] = {
        {"y", 1, PlanAnswer::Yes},  {"YES", 3, PlanAnswer::Yes}, {" y ", 3, PlanAnswer::Yes},
        {"", 0, PlanAnswer::No},    {"n", 1, PlanAnswer::No},    {"yess", 4, PlanAnswer::No},
        {"y n", 3, PlanAnswer::No}, {"", -1, PlanAnswer::No},    {"y", PERR_INTERRUPTED, PlanAnswer::Stopped},
    };
    Options options;
    options.confirm = true;
    for (const Row& row : rows) {
        answer = row.typed;
        answerResult = row.result;
        written.clear();
        Plan plan;
        RunError error;
        EXPECT_EQ(Agree(options, &plan, &error), row.expected) << '"' << row.typed << '"' << row.result;
        EXPECT_FALSE(error);
        // rfind with position 0 matches only at the start, so whatever is written after the
        // question is allowed.
        EXPECT_EQ(written.rfind("Rename 2 name(s) as shown? [y/N] ", 0), 0u) << written;
    }
}

TEST_F(AgreePlanTest, NoTerminalIsErrorOneBeforeThePlanIsMade)
{
    openResult = -6;   // ENXIO: no controlling terminal
    Options options;
    options.confirm = true;
    Plan plan;
    RunError error;
    EXPECT_EQ(Agree(options, &plan, &error), PlanAnswer::No);
    ASSERT_TRUE(error);
    EXPECT_EQ(error.code, 1);
    EXPECT_NE(error.text.find("--confirm asks on the terminal, and there is none"), std::string::npos);
    // TwoSteps would have added two steps, so an empty plan proves that the walk never ran.
    EXPECT_TRUE(plan.steps.empty());
}

TEST_F(AgreePlanTest, EditorDecidesThePlanAndItsFileIsRemoved)
{
    struct Row {
        int status;
        const char* edited;
        PlanAnswer expected;
        int code;            // of the error, -1 none
        size_t liveSteps;
    };
    // Leaving out A.TXT drops that step, and B.txt is only another letter case, so one step
    // remains. c.txt changes a letter, so the text is refused and both steps stay. An empty text
    // is no error, just a plan with nothing to do.
    const Row rows[] = {
        {0, "in /w/\nA.TXT -> a.txt\nB.TXT -> b.txt\n", PlanAnswer::Yes, -1, 2},
        {0, "in /w/\nB.TXT -> B.txt\n", PlanAnswer::Yes, -1, 1},
        {0, "", PlanAnswer::No, -1, 0},
        {0, "in /w/\nB.TXT -> c.txt\n", PlanAnswer::No, 1, 2},
        {1, "in /w/\nA.TXT -> a.txt\n", PlanAnswer::No, 1, 2},
        {-2, "", PlanAnswer::No, 1, 2},
    };
    Options options;
    options.edit = true;
    openResult = -6;   // --edit needs no terminal
    for (const Row& row : rows) {
        editorStatus = row.status;
        editedText = row.edited;
        // Cleared for each row, or a removal in an earlier row would satisfy the check below.
        removed = false;
        Plan plan;
        RunError error;
        EXPECT_EQ(Agree(options, &plan, &error), row.expected) << row.edited;
        EXPECT_EQ(error.code, row.code) << row.edited << error.text;
        EXPECT_EQ(LiveSteps(plan), row.liveSteps) << row.edited;
        EXPECT_TRUE(removed) << row.edited;
        // Searched for, not compared whole, because a header of '#' lines comes before the steps.
        EXPECT_NE(fileText.find("in /w/\nA.TXT -> a.txt\nB.TXT -> b.txt\n"), std::string::npos) << fileText;
    }
}

}  // namespace
