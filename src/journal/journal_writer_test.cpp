// The journal writer as an object: the end of the process never waits for,
// nor writes beside, a step whose record is going out.
#include "journal/journal_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "zarn_run.h"

namespace {

// Appends that hold the second one (the first step's record, after the
// opening records) until the test lets it go.
std::atomic<int> appends{0};
std::atomic<bool> holding{false};
std::atomic<bool> letGo{false};

int HeldAppend(int handle, const void* data, size_t size)
{
    if (++appends == 2) {
        holding = true;
        while (!letGo) std::this_thread::yield();
    }
    return linuxJournalFileOps.Append(handle, data, size);
}
JournalFileOps heldFileOps = linuxJournalFileOps;

}  // namespace

TEST(JournalWriter, ExitLeavesAJournalAloneWhileAStepIsRecorded)
{
    ResetPlatform();
    ScratchDir state, dir;
    setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    heldFileOps.Append = HeldAppend;
    journalFileOps = &heldFileOps;
    appends = 0;
    holding = false;
    letGo = false;

    auto writer = std::make_unique<JournalWriter>();
    writer->Start({});
    std::string from = dir.path() + "/A";
    uint64_t seq = 0;
    std::thread worker([&] {
        seq = writer->RecordStep(from.c_str(), dir.path().size() + 1,
                                 {JOURNAL_MOVE, 0, false, 0, 2, {"A", "a"}, {1, 1}});
    });
    while (!holding) std::this_thread::yield();
    EXPECT_FALSE(writer->EndIfFree());
    letGo = true;
    worker.join();
    EXPECT_EQ(seq, 1u);
    writer->MarkStep(seq, true);
    EXPECT_TRUE(writer->EndIfFree());
    writer.reset();
    ResetPlatform();
    unsetenv("XDG_STATE_HOME");

    std::vector<std::string> names = state.List("zarn");
    ASSERT_EQ(names.size(), 1u);
    std::istringstream text(FileContent(state.path() + "/zarn/" + names[0]));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[3].rfind("dir " + dir.path() + "/ ", 0), 0u) << lines[3];
    EXPECT_EQ(lines[4], "mv 1 f - A a");
    EXPECT_EQ(lines[5], "ok 1");
    EXPECT_EQ(lines[6], "end");
}
