// The rename of an entry, and the journal it writes, against the real file
// system in a scratch directory, behind a move table that plays a file
// system ignoring case (a case-only change finds the entry itself) and can
// fail chosen calls.
#include "rename/rename.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "journal/journal.h"
#include "test_locales.h"
#include "zarn_run.h"

namespace {

using Names = std::vector<std::string>;

struct FakeFs {
    bool caseBlind = true;
    std::set<int> failCalls;   // 1-based numbers of the move calls that fail
    int calls = 0;
    int appends = 0;
} fakeFs;

int CaseBlindMove(const char* from, const char* to)
{
    fakeFs.calls++;
    if (fakeFs.failCalls.count(fakeFs.calls)) return PERR_NO_SPACE;
    const char* a = strrchr(from, '/');
    const char* b = strrchr(to, '/');
    if (fakeFs.caseBlind && a && b && strcmp(a, b) != 0 && EqualIgnoringCase(a, b) &&
        access(from, F_OK) == 0)
        return PERR_EXISTS;
    return linuxMoveOps.Move(from, to);
}
int CaseBlindAlias(const char* from, const char* to)
{
    return fakeFs.caseBlind ? 1 : linuxMoveOps.Alias(from, to);
}
const MoveOps caseBlindMoveOps = {CaseBlindMove, CaseBlindAlias};

int CountingAppend(int handle, const void* data, size_t size)
{
    fakeFs.appends++;
    return linuxJournalFileOps.Append(handle, data, size);
}
JournalFileOps countingFileOps = linuxJournalFileOps;

class RenameEntryTest : public ::testing::Test {
protected:
    std::unique_ptr<JournalWriter> journal = std::make_unique<JournalWriter>();
    void SetUp() override
    {
        ResetPlatform();
        fakeFs = FakeFs{};
        moveOps = &caseBlindMoveOps;
        countingFileOps.Append = CountingAppend;
        journalFileOps = &countingFileOps;
        setenv("XDG_STATE_HOME", state.path().c_str(), 1);
        root = dir.path() + "/";
    }
    void TearDown() override
    {
        journal->End();
        ResetPlatform();
        unsetenv("XDG_STATE_HOME");
    }
    int Move(const std::string& from, const std::string& to)
    {
        return RenameEntry(*journal, (root + from).c_str(), (root + to).c_str(), false, 0);
    }
    Names Journals() const { return state.List("zarn"); }
    // The lines of the newest journal.
    Names JournalLines() const { return NewestJournalLines(state); }

    ScratchDir dir, state;
    std::string root;
};

}  // namespace

TEST_F(RenameEntryTest, CaseAliasChangesThroughATemporaryNameJournaledFirst)
{
    dir.Make("FOO", "data");
    journal->Start({});
    EXPECT_EQ(Move("FOO", "foo"), 0);
    journal->End();
    EXPECT_EQ(dir.List(), Names{"foo"});
    EXPECT_EQ(FileContent(root + "foo"), "data");
    Names lines = JournalLines();
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0].rfind("zarn-journal 4 pid " + std::to_string(getpid()) + " time ", 0), 0u);
    EXPECT_EQ(lines[1].rfind("cwd /", 0), 0u);
    EXPECT_EQ(lines[2], "cmd -");
    EXPECT_EQ(lines[3].rfind("dir " + root + " ", 0), 0u) << lines[3];
    EXPECT_EQ(lines[4], "mv 1 f - FOO foo");
    EXPECT_EQ(lines[5], "fail 1");
    EXPECT_EQ(lines[6].rfind("mv2 2 f - FOO .zarn-" + std::to_string(getpid()) + "-", 0), 0u) << lines[6];
    EXPECT_EQ(lines[7], "ok 2");
    EXPECT_EQ(lines[8], "end");
}

TEST_F(RenameEntryTest, FailedSecondStepGoesBackToTheOldName)
{
    dir.Make("FOO", "data");
    journal->Start({});
    fakeFs.failCalls = {3};
    EXPECT_EQ(Move("FOO", "foo"), PERR_NO_SPACE);
    journal->End();
    EXPECT_EQ(dir.List(), Names{"FOO"});
    // A run that changed nothing leaves no journal: undo reverts the run
    // before it.
    EXPECT_EQ(Journals(), Names{});
}

// A full disk: the temporary name holds the entry when both the second step
// and the way back fail.  The run says so; the next run's recovery, and
// not one that runs while the first still holds its journal, puts it at
// its new name, or back at its old one when the new one has been taken.
TEST_F(RenameEntryTest, EntryLeftUnderTheTemporaryNameComesBackOnTheNextRun)
{
    for (bool newNameTaken : {false, true}) {
        ScratchDir d;
        root = d.path() + "/";
        d.Make("FOO", "data");
        fakeFs = FakeFs{};
        fakeFs.failCalls = {3, 4};
        journal->Start({});
        testing::internal::CaptureStderr();
        EXPECT_EQ(Move("FOO", "foo"), PERR_NO_SPACE);
        std::string err = testing::internal::GetCapturedStderr();
        Names left = d.List();
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].rfind(".zarn-", 0), 0u);
        EXPECT_NE(err.find(root + "FOO is now " + root + left[0]), std::string::npos) << err;
        EXPECT_NE(err.find("the next run puts it back"), std::string::npos) << err;

        // The run is still going: its journal is its own.
        EXPECT_EQ(RecoverJournals(), 0);
        EXPECT_EQ(d.List(), left);
        journal->End();
        EXPECT_NE(JournalLines().back(), "end");

        if (newNameTaken) d.Make("foo", "other");
        moveOps = &linuxMoveOps;
        testing::internal::CaptureStderr();
        EXPECT_EQ(RecoverJournals(), 0);
        err = testing::internal::GetCapturedStderr();
        const std::string back = newNameTaken ? "FOO" : "foo";
        EXPECT_NE(err.find("recovered " + root + left[0] + " => " + root + back), std::string::npos)
            << err;
        EXPECT_EQ(FileContent(root + back), "data");
        EXPECT_EQ(d.List(), newNameTaken ? (Names{"FOO", "foo"}) : Names{"foo"});
        EXPECT_EQ(JournalLines().back(), "recovered");
        // Nothing is left to do.
        testing::internal::CaptureStderr();
        EXPECT_EQ(RecoverJournals(), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        moveOps = &caseBlindMoveOps;
    }
}

// The same without a journal (--no-journal, or none could be written): the
// temporary name carries the new name, and a later run that meets the
// entry, once its maker is gone, puts it there.
TEST_F(RenameEntryTest, EntryLeftWithoutJournalComesBackWhenARunMeetsIt)
{
    dir.Make("FOO", "data");
    fakeFs.failCalls = {3, 4};
    testing::internal::CaptureStderr();
    EXPECT_EQ(Move("FOO", "foo"), PERR_NO_SPACE);
    std::string err = testing::internal::GetCapturedStderr();
    Names left = dir.List();
    ASSERT_EQ(left.size(), 1u);
    const std::string prefix = ".zarn-" + std::to_string(getpid()) + "-";
    EXPECT_EQ(left[0].rfind(prefix, 0), 0u) << left[0];
    EXPECT_EQ(left[0].substr(left[0].size() - 4), "-foo") << left[0];
    EXPECT_NE(err.find("the next run over its folder puts it back"), std::string::npos) << err;

    // While its maker runs, the name is its maker's.
    moveOps = &linuxMoveOps;
    char recovered[PATH_BUF];
    EXPECT_FALSE(RecoverTempName((root + left[0]).c_str(), recovered));
    countingFileOps.RunAlive = [](long) { return 0; };
    testing::internal::CaptureStderr();
    EXPECT_TRUE(RecoverTempName((root + left[0]).c_str(), recovered));
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("recovered " + root + left[0] + " => " + root + "foo"), std::string::npos) << err;
    EXPECT_EQ(dir.List(), Names{"foo"});
    EXPECT_EQ(std::string(recovered), root + "foo");
    EXPECT_EQ(FileContent(root + "foo"), "data");
    EXPECT_FALSE(RecoverTempName((root + "foo").c_str(), recovered));
    EXPECT_FALSE(RecoverTempName((root + ".zarn-1-x-foo").c_str(), recovered));
    countingFileOps.RunAlive = linuxJournalFileOps.RunAlive;
}

TEST_F(RenameEntryTest, AnotherEntryUnderTheNewNameIsAFailureWithoutTemporaryName)
{
    fakeFs.caseBlind = false;
    dir.Make("FOO", "upper");
    dir.Make("foo", "lower");
    journal->Start({});
    EXPECT_EQ(Move("FOO", "foo"), PERR_EXISTS);
    EXPECT_EQ(fakeFs.calls, 1);
    EXPECT_EQ(dir.List(), (Names{"FOO", "foo"}));
    EXPECT_EQ(FileContent(root + "FOO"), "upper");
    EXPECT_EQ(FileContent(root + "foo"), "lower");
}

// One append per rename: the outcome of a step travels with the next
// intent, and a directory is named once for all its entries.
TEST_F(RenameEntryTest, OneWritePerRenameAndOneLinePerDirectory)
{
    fakeFs.caseBlind = false;
    dir.Make("A/");
    dir.Make("B/");
    for (int i = 0; i < 40; i++) {
        dir.Make("A/F" + std::to_string(i));
        dir.Make("B/F" + std::to_string(i));
    }
    journal->Start({});
    for (const char* sub : {"A/", "B/"}) {
        for (int i = 0; i < 40; i++) {
            std::string name = sub + std::string("F") + std::to_string(i);
            ASSERT_EQ(Move(name, sub + std::string("f") + std::to_string(i)), 0);
        }
    }
    // The opening records go out on their own, before the first step.
    EXPECT_EQ(fakeFs.appends, 81);
    journal->End();
    EXPECT_EQ(fakeFs.appends, 82);
    int dirLines = 0, okLines = 0;
    for (const std::string& line : JournalLines()) {
        dirLines += line.rfind("dir ", 0) == 0;
        okLines += line.rfind("ok ", 0) == 0;
    }
    EXPECT_EQ(dirLines, 2);
    EXPECT_EQ(okLines, 80);
}

TEST_F(RenameEntryTest, NoJournalUnlessStartedAndNoneForARunThatRenamesNothing)
{
    fakeFs.caseBlind = false;
    dir.Make("A");
    EXPECT_EQ(Move("A", "a"), 0);
    EXPECT_EQ(Journals(), Names{});
    journal->Start({});
    journal->End();
    EXPECT_EQ(Journals(), Names{});
}

TEST_F(RenameEntryTest, UnwritableJournalWarnsOnceAndRenamesGoOn)
{
    fakeFs.caseBlind = false;
    dir.Make("A");
    dir.Make("B");
    dir.Make("state-file", "not a directory");
    setenv("XDG_STATE_HOME", (root + "state-file").c_str(), 1);
    journal->Start({});
    testing::internal::CaptureStderr();
    EXPECT_EQ(Move("A", "a"), 0);
    EXPECT_EQ(Move("B", "b"), 0);
    journal->End();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("no journal is written"), std::string::npos) << err;
    EXPECT_EQ(dir.List(), (Names{"a", "b", "state-file"}));
}

TEST_F(RenameEntryTest, KeepsTwentyFinishedJournalsAndEveryUnfinishedOne)
{
    fakeFs.caseBlind = false;
    // The oldest journal holds an entry under a temporary name.
    dir.Make("KEEP");
    fakeFs.caseBlind = true;
    fakeFs.failCalls = {3, 4};
    journal->Start({});
    testing::internal::CaptureStderr();
    Move("KEEP", "keep");
    testing::internal::GetCapturedStderr();
    journal->End();
    fakeFs = FakeFs{};
    fakeFs.caseBlind = false;
    for (int i = 0; i < 25; i++) {
        dir.Make("F" + std::to_string(i));
        journal->Start({});
        ASSERT_EQ(Move("F" + std::to_string(i), "f" + std::to_string(i)), 0);
        journal->End();
    }
    // Twenty finished ones; the one recovery needs is kept beside them.
    Names names = Journals();
    ASSERT_EQ(names.size(), 21u);
    EXPECT_EQ(names.front(), "0000000001.journal");
    EXPECT_EQ(names[1], "0000000007.journal");
    EXPECT_EQ(names.back(), "0000000026.journal");
}

// The kept journals are bounded by their size too; the newest one stays
// whatever its size.
TEST_F(RenameEntryTest, KeepsJournalsWithinTheirSize)
{
    fakeFs.caseBlind = false;
    JournalRun run;
    run.keepBytes = 1;
    for (int i = 0; i < 3; i++) {
        dir.Make("F" + std::to_string(i));
        journal->Start(run);
        ASSERT_EQ(Move("F" + std::to_string(i), "f" + std::to_string(i)), 0);
        journal->End();
        EXPECT_EQ(Journals(), Names{"000000000" + std::to_string(i + 1) + ".journal"});
    }
}

// A writer killed before it closed its journal leaves zero bytes after its
// last record (the file is grown ahead of the writes): recovery reads up to
// them, and what it appends follows the last record.
TEST_F(RenameEntryTest, ZerosAfterTheLastRecordOfAKilledWriterAreCut)
{
    dir.Make(".zarn-1-1", "data");
    std::string text = "zarn-journal 1 pid 1\ndir " + root + "\nmv 1 f A a\nok 1\nmv2 2 f FOO .zarn-1-1 foo\n";
    state.Make("zarn/0000000001.journal", text + std::string(5000, '\0'));
    moveOps = &linuxMoveOps;
    testing::internal::CaptureStderr();
    EXPECT_EQ(RecoverJournals(), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(dir.List(), Names{"foo"});
    EXPECT_EQ(FileContent(state.path() + "/zarn/0000000001.journal"), text + "ok 2\nrecovered\n");
}

// Only a change of letter case, by the locale's letters, can meet the entry
// itself under its new name; any other change that meets a taken name is a
// collision.
TEST(RenameEntry, CaseOnlyChangesAreToldByTheLocalesLetters)
{
    std::string why;
    if (!UseTestLocale(TestLocale::Utf8, &why)) GTEST_SKIP() << why;
    static const struct {
        const char* a;
        const char* b;
        bool equal;
    } rows[] = {
        {"README.TXT", "readme.txt", true},
        {"README.TXT", "README.TXT", true},
        {"\xc3\x89" "COLE.TXT", "\xc3\xa9" "cole.txt", true},        // É and é
        {"\xce\x91\xce\x98", "\xce\xb1\xce\xb8", true},      // ΑΘ and αθ
        {"README.TXT", "readme.tx", false},
        {"other", "README.txt", false},
        {"\xc3\x89" "COLE", "ECOLE", false},
        {"\xc3\x89" "COLE", "\xc3\x88" "COLE", false},             // É and È
    };
    for (const auto& row : rows) EXPECT_EQ(EqualIgnoringCase(row.a, row.b), row.equal) << row.a << " " << row.b;
    UseCLocale();
    // The C locale's letters are ASCII ones.
    EXPECT_TRUE(EqualIgnoringCase("ReadMe", "README"));
    EXPECT_FALSE(EqualIgnoringCase("\xc3\x89", "\xc3\xa9"));
}
