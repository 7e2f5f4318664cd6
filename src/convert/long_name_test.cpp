#include "convert/long_name.h"

#include "convert/convert_fakes.h"

#include "test_locales.h"

namespace {

class LongNameTest : public ConvertTest {
protected:
    // A new mode takes effect at the first entry of the next run->target.
    void NextTarget(LongNameMode longNameMode)
    {
        options.longNameMode = longNameMode;
        run->target.Reset();
    }
    Presented PresentWithLongName(const std::string& path, const std::string& text,
                                         unsigned attr = 0)
    {
        fake.eas[path] = LongNameValue(text);
        return Present(path, attr, NODE_DIRMATCH);
    }
};

TEST_F(LongNameTest, ConvertsTheValueAndLeavesTheRealName)
{
    options.longNameMode = LongNameMode::LongName;
    Presented p = PresentWithLongName("/d/X", "README.TXT");
    EXPECT_EQ(p.out, " .LONGNAME:  README.TXT          => readme.txt\n");
    ASSERT_EQ(fake.writes.size(), 1u);
    EXPECT_EQ(fake.writes[0].second, LongNameValue("readme.txt"));
    // The write is followed by a rename onto the entry's own path.
    EXPECT_EQ(fake.moves, (std::vector<std::pair<std::string, std::string>>{{"/d/X", "/d/X"}}));
    EXPECT_EQ(work->counts.changed, 1);
    EXPECT_EQ(work->counts.eaChanged, 1);
    EXPECT_EQ(work->dirChanges, 1);

    // A directory's line carries its '/'.
    options.kinds = Kinds::Directories;
    p = PresentWithLongName("/d/D", "A LONG DIRECTORY NAME", FILE_DIRECTORY);
    EXPECT_EQ(p.out, "\n/d/D/\n .LONGNAME:  A LONG DIRECTORY NAME/ => a long directory name/\n\r    1\n");
}

TEST_F(LongNameTest, PlusConvertsTheValueThenTheRealNameAndCountsTwice)
{
    options.longNameMode = LongNameMode::Both;
    Presented p = PresentWithLongName("/d/NOTES.TXT", "Meeting NOTES.TXT");
    // Mixed case in the body without -f: the value is refused, the real
    // name still converts.
    EXPECT_EQ(p.out, " NOTES.TXT           => notes.txt\n");
    EXPECT_TRUE(fake.writes.empty());

    p = PresentWithLongName("/d/A.TXT", "ALPHA.TXT");
    EXPECT_EQ(p.out,
              " .LONGNAME:  ALPHA.TXT           => alpha.txt\n"
              " A.TXT               => a.txt\n");
    EXPECT_EQ(work->counts.changed, 3);
    EXPECT_EQ(work->counts.eaChanged, 1);
    // The real-name rename was tried, so no rename onto itself follows.
    EXPECT_EQ(fake.moves, (std::vector<std::pair<std::string, std::string>>{
                              {"/d/NOTES.TXT", "/d/notes.txt"}, {"/d/A.TXT", "/d/a.txt"}}));
}

TEST_F(LongNameTest, ReplacementTurnsForbiddenBytesIntoBangs)
{
    options.longNameMode = LongNameMode::FromLongName;
    Presented p = PresentWithLongName("/d/NOTES.TXT", "Notes: 1/2.txt");
    EXPECT_EQ(p.out, " NOTES.TXT           => Notes! 1!2.txt\n");
    p = PresentWithLongName("/d/CAFE", "Caf\xC3\xA9 <\"x\">|*?\\\x01.doc");
    EXPECT_EQ(p.out, " CAFE                => Caf!! !!x!!!!!!!.doc\n");
    // A long name equal to the real name is still a rename, counted.
    p = PresentWithLongName("/d/Same.txt", "Same.txt");
    EXPECT_EQ(p.out, " Same.txt            => Same.txt\n");
    EXPECT_EQ(fake.moves, (std::vector<std::pair<std::string, std::string>>{
                              {"/d/NOTES.TXT", "/d/Notes! 1!2.txt"},
                              {"/d/CAFE", "/d/Caf!! !!x!!!!!!!.doc"},
                              {"/d/Same.txt", "/d/Same.txt"}}));
    EXPECT_EQ(work->counts.changed, 3);
    EXPECT_EQ(work->counts.eaChanged, 0);
    EXPECT_TRUE(fake.writes.empty());
}

TEST_F(LongNameTest, ReplacementByTheConvertedValueOrTheValueAsRead)
{
    options.longNameMode = LongNameMode::FromLongNameConverted;
    Presented p = PresentWithLongName("/d/X", "LONG NAME.TXT");
    EXPECT_EQ(p.out,
              " .LONGNAME:  LONG NAME.TXT       => long name.txt\n"
              " X                   => long name.txt\n");
    // A value the acceptance rule refuses is not written; the name as read
    // replaces the real one.
    p = PresentWithLongName("/d/Y", "Mixed Name.TXT");
    EXPECT_EQ(p.out, " Y                   => Mixed Name.TXT\n");
    EXPECT_EQ(fake.writes.size(), 1u);
    EXPECT_EQ(fake.moves, (std::vector<std::pair<std::string, std::string>>{
                              {"/d/X", "/d/long name.txt"}, {"/d/Y", "/d/Mixed Name.TXT"}}));
    EXPECT_EQ(work->counts.changed, 3);
}

TEST_F(LongNameTest, FailuresAreReportedAndCounted)
{
    options.longNameMode = LongNameMode::LongName;
    fake.writeResult = PERR_ACCESS;
    Presented p = PresentWithLongName("/d/X", "README.TXT");
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(p.err, " .LONGNAME:  README.TXT          => (Unable to change!)\n");
    EXPECT_EQ(work->counts.failed, 1);
    EXPECT_EQ(work->counts.changed, 0);
    // The entry is renamed onto itself all the same.
    EXPECT_EQ(fake.moves.size(), 1u);

    SetUp();
    options.longNameMode = LongNameMode::FromLongName;
    fake.moveResult = PERR_EXISTS;
    p = PresentWithLongName("/d/FOO.BAR", "taken.bar");
    EXPECT_EQ(p.err, " FOO.BAR             => (Unable to change!)\n");
    EXPECT_EQ(work->counts.failed, 1);

    // A long name that can name no entry is refused without a rename.
    SetUp();
    options.longNameMode = LongNameMode::FromLongName;
    for (std::string text : {std::string(1, '\0'), std::string("."), std::string("..")}) {
        p = PresentWithLongName("/d/FOO", text);
        EXPECT_EQ(p.err, " FOO                 => (Unable to change!)\n");
    }
    EXPECT_TRUE(fake.moves.empty());
    EXPECT_EQ(work->counts.failed, 3);
}

TEST_F(LongNameTest, CheckModeWritesAndRenamesNothing)
{
    options.longNameMode = LongNameMode::LongName;
    options.checkOnly = true;
    Presented p = PresentWithLongName("/d/X", "README.TXT");
    EXPECT_EQ(p.out, " .LONGNAME:  README.TXT          => readme.txt\n");
    EXPECT_EQ(work->counts.eaChanged, 1);
    EXPECT_TRUE(fake.writes.empty());
    EXPECT_TRUE(fake.moves.empty());

    NextTarget(LongNameMode::FromLongNameConverted);
    p = PresentWithLongName("/d/Y", "README.TXT");
    EXPECT_EQ(p.out,
              " .LONGNAME:  README.TXT          => readme.txt\n"
              " Y                   => readme.txt\n");
    EXPECT_TRUE(fake.moves.empty());
    EXPECT_EQ(work->counts.changed, 3);
}

TEST_F(LongNameTest, UnusableValuesGiveNothing)
{
    options.longNameMode = LongNameMode::Both;
    fake.eas["/d/SHORT"] = std::string("\xFD\xFF\x00\x00", 4);   // no long name
    std::string longer(256, 'A');
    for (const char* path : {"/d/SHORT", "/d/NONE"}) {
        Presented p = Present(path);
        // Only the real name converts.
        EXPECT_EQ(p.out.find(".LONGNAME"), std::string::npos) << path;
    }
    // A long name longer than any name is neither converted nor used.
    NextTarget(LongNameMode::FromLongNameConverted);
    Presented p = PresentWithLongName("/d/LONG", longer);
    EXPECT_EQ(p.out, "");
    // One byte less is a name like any other.
    p = PresentWithLongName("/d/LONGEST", longer.substr(1));
    EXPECT_NE(p.out.find(" LONGEST             => " + std::string(255, 'a')), std::string::npos);
    // A failed read ends the step silently.
    fake.readResult = PERR_ACCESS;
    p = PresentWithLongName("/d/Z", "README.TXT");
    EXPECT_EQ(p.out + p.err, "");
    EXPECT_EQ(fake.writes.size(), 1u);
    EXPECT_EQ(fake.moves, (std::vector<std::pair<std::string, std::string>>{
                              {"/d/SHORT", "/d/short"}, {"/d/NONE", "/d/none"},
                              {"/d/LONGEST", "/d/" + std::string(255, 'a')}}));
    EXPECT_EQ(work->counts.changed, 4);
}

// Only a value typed as text, whose length stays within it, is a long name.
TEST_F(LongNameTest, UntypedOrOverlongValuesAreLeftAlone)
{
    const struct {
        const char* what;
        std::string value;
    } untyped[] = {
        {"plain text written by hand", "LONG NAME.TXT"},
        {"binary type", std::string("\xFE\xFF\x07\x00" "ABC.TXT", 11)},
        {"type bytes swapped", std::string("\xFF\xFD\x07\x00" "ABC.TXT", 11)},
        {"length one past the end", std::string("\xFD\xFF\x08\x00" "ABC.TXT", 11)},
        {"length in the high byte", std::string("\xFD\xFF\x07\x01" "ABC.TXT", 11)},
    };
    using M = LongNameMode;
    for (LongNameMode mode : {M::LongName, M::FromLongName, M::FromLongNameConverted}) {
        NextTarget(mode);
        for (const auto& c : untyped) {
            fake.eas["/d/F"] = c.value;
            Presented p = Present("/d/F");
            EXPECT_EQ(p.out + p.err, "") << c.what << ", mode " << static_cast<int>(mode);
        }
    }
    EXPECT_TRUE(fake.writes.empty());
    EXPECT_TRUE(fake.moves.empty());
    EXPECT_EQ(work->counts.changed + work->counts.failed, 0);

    // A length that ends exactly at the value's end, or short of it, is good.
    NextTarget(LongNameMode::LongName);
    fake.eas["/d/F"] = std::string("\xFD\xFF\x07\x00" "ABC.TXT", 11);
    EXPECT_EQ(Present("/d/F").out, " .LONGNAME:  ABC.TXT             => abc.txt\n");
    fake.eas["/d/F"] = std::string("\xFD\xFF\x03\x00" "DEF.TXT", 11);
    EXPECT_EQ(Present("/d/F").out, " .LONGNAME:  DEF.TXT             => def.txt\n");
}

TEST_F(LongNameTest, TextEndsAtAZeroByteAndTheRestIsZeroedOnWrite)
{
    options.longNameMode = LongNameMode::LongName;
    fake.eas["/d/X"] = std::string("\xFD\xFF\x0B\x00" "ABC.TXT\0XYZ", 15);
    Presented p = Present("/d/X");
    EXPECT_EQ(p.out, " .LONGNAME:  ABC.TXT             => abc.txt\n");
    ASSERT_EQ(fake.writes.size(), 1u);
    EXPECT_EQ(fake.writes[0].second, std::string("\xFD\xFF\x0B\x00" "abc.txt\0\0\0\0", 15));
}

TEST_F(LongNameTest, LeadingDotMakesTheWholeLongNameAnExtension)
{
    options.longNameMode = LongNameMode::LongName;
    CaseOptions("n");
    Presented p = PresentWithLongName("/d/X", ".PROFILE");
    EXPECT_EQ(p.out, "");
    CaseOptions("e");
    p = PresentWithLongName("/d/X", ".PROFILE");
    EXPECT_EQ(p.out, " .LONGNAME:  .PROFILE            => .profile\n");
}

struct FsRow {
    const char* fsName;
    LongNameMode longNameMode;
    int result;              // of the first entry
    LongNameMode effective;  // the target's long-name mode afterwards (when going on)
};

using M = LongNameMode;
const FsRow fsRows[] = {
    // FAT: only the attribute can be converted.
    {"FAT", M::RealName, -1, M::Off},
    {"FAT", M::Off, -1, M::Off},
    {"FAT", M::FromLongName, -1, M::Off},
    {"FAT", M::FromLongNameConverted, -1, M::Off},
    {"FAT", M::LongName, 0, M::LongName},
    {"FAT", M::Both, 0, M::LongName},
    // Any other name, exactly compared, keeps the mode.
    {"HPFS", M::Both, 0, M::Both},
    {"fat", M::RealName, 0, M::RealName},
    {"FAT32", M::FromLongNameConverted, 0, M::FromLongNameConverted},
    {"ext4", M::FromLongName, 0, M::FromLongName},
};

TEST_F(LongNameTest, FileSystemDecidesWhatATargetAllows)
{
    for (const FsRow& row : fsRows) {
        SetUp();
        SCOPED_TRACE(std::string(row.fsName) + " mode " + std::to_string(static_cast<int>(row.longNameMode)));
        fake.fsName = row.fsName;
        options.longNameMode = row.longNameMode;
        fake.eas["/d/A.TXT"] = LongNameValue("LONG.TXT");
        Presented p = Present("/d/A.TXT", 0, NODE_FIRST | NODE_LAST);
        EXPECT_EQ(p.result, row.result);
        if (row.result < 0) {
            EXPECT_EQ(p.out, "");
            EXPECT_TRUE(fake.moves.empty());
            EXPECT_EQ(work->counts.changed, 0);
        } else {
            EXPECT_EQ(run->target.longNameMode, row.effective);
        }
    }
}

TEST_F(LongNameTest, PlusOnFatConvertsValuesOnlyAndRenamesOntoItself)
{
    fake.fsName = "FAT";
    options.longNameMode = LongNameMode::Both;
    fake.eas["/d/A.TXT"] = LongNameValue("LONG.TXT");
    Presented p = Present("/d/A.TXT", 0, NODE_FIRST | NODE_LAST);
    EXPECT_EQ(p.out, "\n/d/*\n .LONGNAME:  LONG.TXT            => long.txt\n\r    1\n");
    EXPECT_EQ(fake.moves, (std::vector<std::pair<std::string, std::string>>{{"/d/A.TXT", "/d/A.TXT"}}));
}

TEST_F(LongNameTest, LongFileSystemNamesAreCutNotFatal)
{
    fake.fsName = "fuse.xdg-document-portal";
    Presented p = Present("/d/A.TXT");
    EXPECT_EQ(p.result, 0);
    EXPECT_STREQ(run->target.fsName, "fuse.xdg-docume");
    EXPECT_EQ(fake.moves.size(), 1u);
}

TEST_F(LongNameTest, NoFileSystemNameEndsTheRun)
{
    fake.fsResult = PERR_INVALID;
    Presented p = Present("/d/A.TXT");
    // The code and the text the run ends with, and nothing done before.
    EXPECT_EQ(p.result, 7);
    EXPECT_EQ(work->fatalCode, 7);
    EXPECT_STREQ(work->fatalText, "_filesys");
    EXPECT_EQ(p.out + p.err, "");
    EXPECT_TRUE(fake.moves.empty());
}

TEST(FixHpfsName, ReplacesControlHighAndReservedBytes)
{
    std::string all;
    for (int c = 1; c < 256; c++) all += static_cast<char>(c);
    std::string fixed = all;
    FixHpfsName(fixed.data());
    for (int c = 1; c < 256; c++) {
        bool bad = c < 0x20 || c >= 0x80 || std::string("\"*/:<>?\\|").find(static_cast<char>(c)) != std::string::npos;
        EXPECT_EQ(fixed[c - 1], bad ? '!' : static_cast<char>(c)) << "byte " << c;
    }
}

// In a UTF-8 locale a long name may grow (the value and its header's length
// with it) or shrink (zeros fill the bytes it came from); one that would
// pass 255 bytes fails and is not written.
TEST_F(LongNameTest, Utf8LongNamesGrowShrinkOrFail)
{
    std::string why;
    if (!UseTestLocale(TestLocale::Utf8, &why)) GTEST_SKIP() << why;
    options.longNameMode = LongNameMode::LongName;
    CaseOptions("u");
    Presented p = PresentWithLongName("/d/X", "ŉ.txt");
    ASSERT_EQ(fake.writes.size(), 1u);
    EXPECT_EQ(fake.writes[0].second, LongNameValue("ʼN.TXT"));

    SetUp();
    options.longNameMode = LongNameMode::LongName;
    CaseOptions("l");
    p = PresentWithLongName("/d/X", "GROẞE.TXT");
    ASSERT_EQ(fake.writes.size(), 1u);
    std::string shrunk = LongNameValue("GROẞE.TXT");
    shrunk.replace(4, std::string::npos, std::string("große.txt\0", 11));
    EXPECT_EQ(fake.writes[0].second, shrunk);

    SetUp();
    options.longNameMode = LongNameMode::LongName;
    CaseOptions("u");
    std::string longest;
    for (int i = 0; i < 50; i++) longest += "ΐ";
    p = PresentWithLongName("/d/X", longest);
    EXPECT_TRUE(fake.writes.empty());
    EXPECT_EQ(work->counts.failed, 1);
    EXPECT_NE(p.err.find(".LONGNAME:"), std::string::npos) << p.err;
    UseCLocale();
}

}  // namespace
