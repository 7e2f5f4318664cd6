// Lists whose names end at a zero byte, and lists read from standard input.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "lists/list_file.h"
#include "paths/path_test_fixture.h"
#include "zarn_run.h"

namespace {

// Copies the names in list order, so the result stays valid after FreeNameList.
std::vector<std::string> Names(NameList list)
{
    std::vector<std::string> names;
    for (NameNode* node = list; node; node = node->next) names.push_back(node->name);
    return names;
}

// Standard input as a test gives it; how often it was opened.
std::string fakeInput;
int inputOpened = 0;

// The stream reads the bytes of fakeInput in place, so the string must not change until the stream
// is closed. The size is passed along, so zero bytes in the content are read as data. An open that
// fails is counted too.
int FakeOpenInput(FILE** file)
{
    inputOpened++;
    *file = fmemopen(fakeInput.data(), fakeInput.size(), "r");
    return *file ? 0 : PERR_NO_MEMORY;
}
int FakeCloseInput(FILE* file) { return fclose(file); }
// Fails as an open without any standard input would: no stream, and a non-zero code.
int NoInput(FILE** file)
{
    *file = nullptr;
    return PERR_INVALID;
}
int NotTerminal(int) { return 0; }
int NoColumns(int) { return 0; }

const StdStreamOps fakeStreams = {FakeOpenInput, FakeCloseInput, NotTerminal, NoColumns};
const StdStreamOps closedStreams = {NoInput, FakeCloseInput, NotTerminal, NoColumns};

// Puts the fake streams in place for each test and sets the count of opens back to 0. A test that
// needs other streams sets stdStreamOps again in its own body.
class NullListTest : public PathTest {
protected:
    void SetUp() override
    {
        PathTest::SetUp();
        // Done after the base class has set up, so that this choice stands whatever the base does.
        stdStreamOps = &fakeStreams;
        inputOpened = 0;
    }
    void TearDown() override
    {
        ResetPlatform();
        PathTest::TearDown();
    }
    // The names of standard input holding content, read as nulEnded says.
    std::vector<std::string> NamesOf(const std::string& content, bool nulEnded = true)
    {
        fakeInput = content;
        NameList list = nullptr;
        // inputTaken stays null, so each call reads standard input anew; with one flag shared by
        // the calls, the second row of nulCases would get no names.
        ListReading how;
        how.nulEnded = nulEnded;
        EXPECT_FALSE(ReadNameList(&list, "-", how)) << content;
        std::vector<std::string> names = Names(list);
        FreeNameList(list);
        return names;
    }
};

struct NulCase {
    const char* what;
    std::string content;
    std::vector<std::string> names;
};

// Contents with zero bytes give their length, because a std::string made from the bare literal
// would end at the first one: "a\0b" needs the 3 to keep its b.
const NulCase nulCases[] = {
    {"empty input", "", {}},
    {"last name without its zero byte", std::string("a\0b", 3), {"a", "b"}},
    {"blanks, quotes and line feeds are part of a name",
     std::string(" a b \0\"q\"\0line\nfeed\r\n\0", 21), {" a b ", "\"q\"", "line\nfeed\r\n"}},
    {"empty entries are skipped", std::string("\0\0a\0\0", 5), {"a"}},
    {"a name with a separator is made absolute", std::string("./sub/A B\0", 10), {"/work/src/sub/A B"}},
};

TEST_F(NullListTest, NamesEndAtZeroBytesAndAreTakenAsTheyAre)
{
    for (const NulCase& c : nulCases) EXPECT_EQ(c.names, NamesOf(c.content)) << c.what;
}

TEST_F(NullListTest, LinesFromStandardInputAreTrimmedAsInAFile)
{
    EXPECT_EQ((std::vector<std::string>{"a b", " c"}), NamesOf("  a b \r\n\" c\"\n", false));
}

TEST_F(NullListTest, NameLongerThanAPathIsError6NamingTheEntry)
{
    // Entry 1 is a, entry 2 is one byte longer than a name may be, and b would be entry 3.
    fakeInput = std::string("a\0", 2) + std::string(PATH_BUF, 'n') + std::string("\0b", 2);
    NameList list = nullptr;
    ListReading how;
    how.nulEnded = true;
    RunError error = ReadNameList(&list, "-", how);
    EXPECT_EQ(error.code, 6);
    EXPECT_EQ(error.text, "-, entry 2: name longer than " + std::to_string(PATH_BUF - 1) + " bytes");
    // Reading stops at the bad entry: a stays in the list and b is not added.
    EXPECT_EQ(Names(list), std::vector<std::string>{"a"});
    FreeNameList(list);
}

// Standard input is read once: a second "-" adds nothing and does not wait
// for more, and a file named "-" is read by any other spelling.
TEST_F(NullListTest, StandardInputIsReadOnce)
{
    fakeInput = "a\n";
    bool taken = false;
    ListReading how;
    how.inputTaken = &taken;
    NameList list = nullptr;
    ASSERT_FALSE(ReadNameList(&list, "-", how));
    // The first call has set taken, so this one returns no error, opens nothing and leaves the
    // list as it is.
    ASSERT_FALSE(ReadNameList(&list, "-", how));
    EXPECT_EQ(inputOpened, 1);
    EXPECT_EQ(Names(list), std::vector<std::string>{"a"});
    FreeNameList(list);
}

TEST_F(NullListTest, MissingStandardInputIsError2)
{
    // Replaces the streams chosen in SetUp, so that opening standard input fails.
    stdStreamOps = &closedStreams;
    NameList list = nullptr;
    RunError error = ReadListFile(&list, "-");
    EXPECT_EQ(error.code, 2);
    EXPECT_EQ(error.text, "-");
    EXPECT_EQ(list, nullptr);
}

}  // namespace
