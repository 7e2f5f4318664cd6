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

    ASSERT_EQ(state.List("zarn").size(), 1u);
    std::vector<std::string> lines = NewestJournalLines(state);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[3].rfind("dir " + dir.path() + "/ ", 0), 0u) << lines[3];
    EXPECT_EQ(lines[4], "mv 1 f - A a");
    EXPECT_EQ(lines[5], "ok 1");
    EXPECT_EQ(lines[6], "end");
}

// Workers record steps at once, each in its own directories: every step's
// record stands under a directory line of its own directory, has a number
// of its own and, once the run has ended, one mark after it, whether the
// record was made before the lock was taken (a rename's) or under it (an
// attribute's).
TEST(JournalWriter, StepsRecordedAtOnceStandUnderTheirDirectoriesWithOneMarkEach)
{
    ResetPlatform();
    ScratchDir state;
    setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    constexpr int WORKERS = 4, STEPS = 300;
    auto writer = std::make_unique<JournalWriter>();
    writer->Start({});
    std::vector<std::thread> workers;
    for (int w = 0; w < WORKERS; w++) {
        workers.emplace_back([&writer, w] {
            for (int i = 0; i < STEPS; i++) {
                // Two directories by turns, so that directory lines change.
                std::string dir = "/w" + std::to_string(w) + "/d" + std::to_string(i % 2) + "/";
                std::string name = "N" + std::to_string(i);
                std::string path = dir + name;
                uint64_t seq = i % 10 == 9
                                   ? writer->RecordStep(path.c_str(), dir.size(),
                                                        {JOURNAL_EA, 0, false, 1, 4, {name.c_str(), ".LONGNAME", "", "v"},
                                                         {name.size(), 9, 0, 1}})
                                   : writer->RecordStep(path.c_str(), dir.size(),
                                                        {JOURNAL_MOVE, 0, false, 0, 2, {name.c_str(), "n"},
                                                         {name.size(), 1}});
                writer->MarkStep(seq, i % 3 != 0);
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    writer->End();
    writer.reset();
    ResetPlatform();
    unsetenv("XDG_STATE_HOME");

    ASSERT_EQ(state.List("zarn").size(), 1u);
    std::string dir;
    std::vector<std::string> dirOf(WORKERS * STEPS + 1);
    std::vector<int> marks(WORKERS * STEPS + 1);
    int intents = 0, done = 0;
    std::string last;
    for (const std::string& line : NewestJournalLines(state)) {
        std::istringstream words(line);
        std::string kind, number;
        words >> kind >> number;
        if (kind == "dir") {
            dir = number;
        } else if (kind == "mv" || kind == "ea") {
            uint64_t seq = std::stoull(number);
            ASSERT_TRUE(seq >= 1 && seq < dirOf.size()) << line;
            ASSERT_TRUE(dirOf[seq].empty()) << "numbered twice: " << line;
            std::string flag, inode, entry;
            words >> flag >> inode >> entry;
            dirOf[seq] = dir;
            // The name's number and the directory agree: N<i> is in d<i % 2>.
            int i = std::stoi(entry.substr(1));
            EXPECT_EQ(dir.substr(dir.size() - 3), "d" + std::to_string(i % 2) + "/") << line;
            intents++;
        } else if (kind == "ok" || kind == "fail") {
            uint64_t seq = std::stoull(number);
            ASSERT_FALSE(dirOf[seq].empty()) << "marked before its record: " << line;
            marks[seq]++;
            done += kind == "ok";
        }
        last = line;
    }
    EXPECT_EQ(intents, WORKERS * STEPS);
    for (int seq = 1; seq <= WORKERS * STEPS; seq++) EXPECT_EQ(marks[seq], 1) << seq;
    EXPECT_EQ(done, WORKERS * (STEPS - STEPS / 3));
    EXPECT_EQ(last, "end");
}
