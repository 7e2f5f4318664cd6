/*
 * Drives the entry processor one entry at a time against a fake file system and compares the
 * printed report, the counts and the recorded moves. Tests set fields of the fixture's options and
 * then present paths with attributes and walker flags. Header and count lines depend on those
 * flags, so a directory's files must be presented in order, in one batch. Moves and counts add up
 * across batches until SetUp is called again, which is how one test holds several independent
 * runs.
 */
#include "convert/convert_fakes.h"

#include <gtest/gtest.h>

namespace {

class ProcessEntryTest : public ConvertTest {
protected:
    // Presents the files of one directory as the walker does: the first
    // carries NODE_FIRST, the last NODE_LAST.  Returns what all printed.
    Presented PresentFiles(const std::string& dir, const std::vector<std::string>& names,
                                  unsigned attr = 0)
    {
        Presented all = {"", "", 0};
        for (size_t i = 0; i < names.size(); i++) {
            // A single name gets both flags, so its directory is opened and closed by the same
            // entry.
            uint32_t flags = (i == 0 ? NODE_FIRST : 0) | (i + 1 == names.size() ? NODE_LAST : 0);
            Presented p = Present(dir + names[i], attr, flags);
            all.out += p.out;
            all.err += p.err;
            // Results are or-ed together, so 0 means that every entry returned 0; an error does
            // not stop the loop.
            all.result |= p.result;
        }
        return all;
    }
    static std::vector<std::string> MovedTo()
    {
        std::vector<std::string> to;
        for (const auto& m : fake.moves) to.push_back(m.second);
        return to;
    }
};

TEST_F(ProcessEntryTest, ReportsADirectoryAtEveryQuietLevel)
{
    Presented p = PresentFiles("/d/", {"README.TXT", "a.txt", "NOTES"});
    // a.txt is already in lower case: it gets no line and is not counted. README.TXT has 10
    // columns, so 8 of padding and the file's own space come before " => ".
    EXPECT_EQ(p.out,
              "\n/d/*\n"
              " README.TXT          => readme.txt\n"
              " NOTES               => notes\n"
              "\r    2\n");
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(work->counts.changed, 2);
    EXPECT_EQ(work->dirChanges, 2);

    // Starts a fresh run; without it the 2 changes above would be added to the next count.
    SetUp();
    options.quiet = Quiet::Counts;
    p = PresentFiles("/d/", {"A.TXT", "B.TXT"});
    // The header is left open after seven spaces and the path, so the "\r" and five-column count
    // overwrite the first five of those spaces.
    EXPECT_EQ(p.out, "       /d/*\r    2\n");
    EXPECT_EQ(fake.moves.size(), 2u);

    SetUp();
    options.quiet = Quiet::Silent;
    p = PresentFiles("/d/", {"A.TXT", "B.TXT"});
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(work->counts.changed, 2);
}

TEST_F(ProcessEntryTest, NamesOfEighteenOrMoreCharactersPushTheArrow)
{
    options.kinds = Kinds::Both;
    Presented p = Present("/d/ABCDEFGHIJKLMNOPQR.TXT");
    // The name has 22 columns, so the padding is 0 and only the file's one space stays. No flags
    // are passed, hence no header or count line.
    EXPECT_EQ(p.out, " ABCDEFGHIJKLMNOPQR.TXT  => abcdefghijklmnopqr.txt\n");
    p = Present("/d/ABCDEFGHIJKLMNOPQR", FILE_DIRECTORY, NODE_DIRMATCH);
    // At 18 columns the '/' stands where a file would have its space, and " => " follows at once.
    EXPECT_EQ(p.out,
              "\n/d/ABCDEFGHIJKLMNOPQR/\n"
              " ABCDEFGHIJKLMNOPQR/ => abcdefghijklmnopqr/\n"
              "\r    1\n");
    p = Present("/d/ABCDEFGHIJKLMNOPQ", FILE_DIRECTORY, NODE_DIRMATCH);
    // At 17 columns one space of padding follows the '/', so the arrow lines up with the line
    // above.
    EXPECT_EQ(p.out,
              "\n/d/ABCDEFGHIJKLMNOPQ/\n"
              " ABCDEFGHIJKLMNOPQ/  => abcdefghijklmnopq/\n"
              "\r    1\n");
}

TEST_F(ProcessEntryTest, FailedMoveIsReportedCountedAndTheWalkGoesOn)
{
    fake.moveResult = PERR_EXISTS;
    Presented p = PresentFiles("/d/", {"FOO.BAR"});
    EXPECT_EQ(p.result, 0);
    // The header and a count of 0 stay on standard output; the failure line goes to standard error
    // alone.
    EXPECT_EQ(p.out, "\n/d/*\n\r    0\n");
    EXPECT_EQ(p.err, " FOO.BAR             => (Unable to change!)\n");
    EXPECT_EQ(work->counts.failed, 1);
    EXPECT_EQ(work->counts.changed, 0);

    options.kinds = Kinds::Directories;
    p = Present("/d/SUB", FILE_DIRECTORY, NODE_DIRMATCH);
    EXPECT_EQ(p.err, " SUB/                => (Unable to change!)\n");
    EXPECT_EQ(work->counts.failed, 2);

    // Failure lines belong to the full report only.
    options.quiet = Quiet::Counts;
    p = Present("/d/SUB", FILE_DIRECTORY, NODE_DIRMATCH);
    EXPECT_EQ(p.err, "");
    // The failure is still counted though nothing was printed; the count has run on since the
    // first one.
    EXPECT_EQ(work->counts.failed, 3);
}

TEST_F(ProcessEntryTest, CheckModeReportsAsARealRunAndMovesNothing)
{
    options.kinds = Kinds::Both;
    Presented real = PresentFiles("/d/", {"A.TXT", "b.txt", "C.TXT"});
    real.out += Present("/d/SUB", FILE_DIRECTORY, NODE_DIRMATCH).out;
    int realCount = work->counts.changed;
    // A.TXT, C.TXT and SUB move. Stops here if they did not, since two empty reports would also
    // compare equal.
    ASSERT_EQ(fake.moves.size(), 3u);

    SetUp();
    options.kinds = Kinds::Both;
    options.checkOnly = true;
    Presented check = PresentFiles("/d/", {"A.TXT", "b.txt", "C.TXT"});
    check.out += Present("/d/SUB", FILE_DIRECTORY, NODE_DIRMATCH).out;
    EXPECT_EQ(check.out, real.out);
    EXPECT_EQ(work->counts.changed, realCount);
    EXPECT_TRUE(fake.moves.empty());
}

TEST_F(ProcessEntryTest, DirectoriesAreFramedOnTheirOwn)
{
    // -d: a directory of a matching name, not its files.
    options.kinds = Kinds::Directories;
    // NODE_FIRST and NODE_LAST add no second frame around a directory that is reported on its own.
    Presented p = Present("/d/SRC", FILE_DIRECTORY, NODE_DIRMATCH | NODE_FIRST | NODE_LAST);
    EXPECT_EQ(p.out, "\n/d/SRC/\n SRC/                => src/\n\r    1\n");
    p = PresentFiles("/d/", {"A.TXT"});
    EXPECT_EQ(p.out, "");
    // A directory the mask does not match is only passed through.
    p = Present("/d/OTHER", FILE_DIRECTORY, NODE_FIRST);
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(MovedTo(), std::vector<std::string>{"/d/src"});

    // -a: files framed together, each directory on its own; a directory
    // already in its case still gets a count line of 0.
    SetUp();
    options.kinds = Kinds::Both;
    p = PresentFiles("/d/", {"A.TXT", "B.TXT"});
    p.out += Present("/d/sub", FILE_DIRECTORY, NODE_DIRMATCH).out;
    // The count for sub is 0, not 2: each header starts its directory's count anew.
    EXPECT_EQ(p.out,
              "\n/d/*\n"
              " A.TXT               => a.txt\n"
              " B.TXT               => b.txt\n"
              "\r    2\n"
              "\n/d/sub/\n"
              "\r    0\n");
}

TEST_F(ProcessEntryTest, SkippedEntriesStillOpenAndCloseTheirDirectory)
{
    // +H -H: no entry both has and lacks the hidden bit.
    options.attrRequired = FILE_HIDDEN;
    options.attrExcluded = FILE_HIDDEN;
    Presented p = PresentFiles("/d/", {"A.TXT", "B.TXT"}, FILE_HIDDEN);
    p.out += PresentFiles("/d/", {"C.TXT"}).out;
    // A.TXT and B.TXT fail on the excluded bit, C.TXT on the required one, and each batch is
    // framed with a count of 0.
    EXPECT_EQ(p.out, "\n/d/*\n\r    0\n\n/d/*\n\r    0\n");
    EXPECT_TRUE(fake.moves.empty());

    // Every required bit must be set; any excluded bit skips.
    SetUp();
    options.attrRequired = FILE_READONLY | FILE_HIDDEN;
    PresentFiles("/d/", {"ONE"}, FILE_READONLY);
    PresentFiles("/d/", {"TWO"}, FILE_READONLY | FILE_HIDDEN);
    options.attrRequired = 0;
    options.attrExcluded = FILE_SYSTEM | FILE_READONLY;
    PresentFiles("/d/", {"THREE"}, FILE_READONLY);
    PresentFiles("/d/", {"FOUR"}, FILE_HIDDEN);
    // ONE lacks the hidden bit and THREE has one of the two excluded bits; FOUR's hidden bit is no
    // longer asked about.
    EXPECT_EQ(MovedTo(), (std::vector<std::string>{"/d/two", "/d/four"}));
}

// Links the names into a list whose nodes live in the caller's vector, which must outlive the list
// and not be resized while it is in use.
NameList Names(std::vector<NameNode>& nodes, const std::vector<const char*>& names)
{
    // Sized before any address is taken, as growing later could move the nodes.
    nodes.resize(names.size());
    for (size_t i = 0; i < names.size(); i++) {
        nodes[i].name = const_cast<char*>(names[i]);
        nodes[i].next = i + 1 < names.size() ? &nodes[i + 1] : nullptr;
    }
    NameList list;
    if (!nodes.empty()) list.head = &nodes[0];
    return list;
}

TEST_F(ProcessEntryTest, PosixPatternAndExclusionsAreCaseSensitiveWithP)
{
    std::vector<NameNode> nodes;
    options.excludes = Names(nodes, {"*.Z"});
    // FOO.z has an extension already in lower case, so without force the acceptance rule would
    // leave the name alone.
    options.caseRule.force = true;
    options.posixMatch = true;
    snprintf(run->posixPattern, sizeof run->posixPattern, "%s", "[A-K]*");
    PresentFiles("/d/", {"ABC", "FOO.Z", "FOO.z", "LMN", "abC"});
    // FOO.Z is excluded, while LMN and abC do not start with a capital from A to K.
    EXPECT_EQ(MovedTo(), (std::vector<std::string>{"/d/abc", "/d/foo.z"}));

    // Without -p the exclusion ignores case and there is no name pattern.
    SetUp();
    options.excludes = Names(nodes, {"*.Z"});
    options.caseRule.force = true;
    PresentFiles("/d/", {"ABC", "FOO.Z", "FOO.z", "LMN", "abC"});
    // Now FOO.z is excluded too. ABC and abC both give /d/abc, and the fake records both moves.
    EXPECT_EQ(MovedTo(), (std::vector<std::string>{"/d/abc", "/d/lmn", "/d/abc"}));
}

TEST_F(ProcessEntryTest, ExclusionForms)
{
    // An absolute name is tested against the full path and covers what lies
    // below a directory it names; any other name against the entry's name.
    std::vector<NameNode> nodes;
    options.excludes = Names(nodes, {"/d/OLD", "KEEP.*", "c:*.TXT"});
    options.kinds = Kinds::Both;
    PresentFiles("/d/", {"KEEP.ME", "MOVE.ME", "c:A.TXT"});
    Present("/d/OLD", FILE_DIRECTORY, NODE_DIRMATCH);
    PresentFiles("/d/OLD/", {"NOTES.TXT"});
    PresentFiles("/d/OLDER/", {"NOTES.TXT"});
    // /d/OLD and its NOTES.TXT stay, but /d/OLDER merely begins with the same letters and is not
    // covered. "c:*.TXT" is matched as a plain entry name, so c:A.TXT stays as well.
    EXPECT_EQ(MovedTo(), (std::vector<std::string>{"/d/move.me", "/d/OLDER/notes.txt"}));
}

TEST_F(ProcessEntryTest, FileSystemIsAskedAtTheFirstEntryOfEveryTarget)
{
    PresentFiles("/d/", {"A.TXT", "B.TXT"});
    // B.TXT uses the answer kept in run->target since A.TXT.
    EXPECT_EQ(fake.fsQueries, 1);
    EXPECT_STREQ(run->target.fsName, "ext4");
    EXPECT_EQ(run->target.longNameMode, LongNameMode::RealName);

    // The driver resets the check before the next run->target.
    run->target.Reset();
    PresentFiles("/e/", {"C.TXT"});
    EXPECT_EQ(fake.fsQueries, 2);
    EXPECT_EQ(fake.moves.size(), 3u);
}

TEST_F(ProcessEntryTest, NoLongNameModeConvertsNothingButStillFrames)
{
    options.longNameMode = LongNameMode::Off;
    Presented p = PresentFiles("/d/", {"A.TXT"});
    EXPECT_EQ(p.out, "\n/d/*\n\r    0\n");
    EXPECT_TRUE(fake.moves.empty());
}

TEST_F(ProcessEntryTest, EmptyTargetPresentsNoEntry)
{
    testing::internal::CaptureStdout();
    // Called directly because there is no node to present: a null node returns 0 and prints no
    // frame.
    EXPECT_EQ(ProcessEntry(*work, "/d/", nullptr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(fake.moves.empty());
}

}  // namespace
