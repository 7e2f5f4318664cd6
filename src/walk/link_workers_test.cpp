// How many workers walk a target: many where every step waits on a server,
// the processor's count elsewhere, all of them when the user asked.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "run/options.h"
#include "walk/fake_tree.h"

using namespace walk_fake;

namespace {

class LinkWorkersTest : public WalkTest {};

TEST_F(LinkWorkersTest, MountTypesThatForwardToAServerWaitOnALink)
{
    struct Case {
        const char* type;
        bool waits;
    } cases[] = {
        {"fuse.sshfs", true}, {"nfs", true},   {"nfs4", true},     {"cifs", true},
        {"smb3", true},       {"9p", true},    {"fuse.rclone", true},
        // FUSE over a local device or folders, and the statfs fallback
        // that cannot tell which FUSE file system it is.
        {"fuseblk", false},   {"fuse", false}, {"fuse.bindfs", false},
        {"ext4", false},      {"tmpfs", false}, {"nfsd", false},  {"fuse.sshfsx", false},
    };
    tree.Add("/w/d/");
    for (const Case& c : cases) {
        tree.fsName = c.type;
        EXPECT_EQ(c.waits, WaitsOnLink("/w/d")) << c.type;
    }
    // A file system that cannot be named gets the processor's count.
    tree.fsName = "fuse.sshfs";
    tree.fsNameFailures = tree.fsNameCalls + 1;
    EXPECT_FALSE(WaitsOnLink("/w/d"));
}

TEST_F(LinkWorkersTest, ARunGetsLinkWorkersWhenATargetWaitsOnALink)
{
    tree.Add("/w/local/");
    tree.Add("/net/share/");
    tree.devices["/net"] = 7;
    tree.fsNames[7] = "fuse.sshfs";
    char local[] = "local/*.TXT", net[] = "/net/share", empty[] = "";
    NameNode third{nullptr, net};
    NameNode second{&third, empty};
    NameNode first{&second, local};
    EXPECT_EQ(LINK_WORKERS, WorkersForTargets(&first, 2));
    second.next = nullptr;   // the local target alone
    EXPECT_EQ(2, WorkersForTargets(&first, 2));
    // More than LINK_WORKERS already: kept.
    second.next = &third;
    EXPECT_EQ(LINK_WORKERS + 8, WorkersForTargets(&first, LINK_WORKERS + 8));
    EXPECT_EQ(3, WorkersForTargets(nullptr, 3));
}

// ---- The pool's bound, on a real folder --------------------------------

// Every walker's callback: counts the entries in hand at once, and holds a
// file until as many as wanted are in hand (or a while has passed), so
// that the most ever in hand shows how many workers walked.
struct InHand {
    std::mutex lock;
    std::condition_variable changed;
    int now = 0;
    int most = 0;
    int wanted = 0;
};
InHand inHand;

int HoldEntry(void*, const char*, const TreeNode* node)
{
    std::unique_lock<std::mutex> hold(inHand.lock);
    inHand.now++;
    if (inHand.now > inHand.most) inHand.most = inHand.now;
    inHand.changed.notify_all();
    if (node && !(node->attr & FILE_DIRECTORY))
        inHand.changed.wait_for(hold, std::chrono::milliseconds(300),
                                [] { return inHand.most >= inHand.wanted; });
    inHand.now--;
    return 0;
}

class LinkPoolTest : public ::testing::Test {
protected:
    std::string top;
    std::string fsType = "ext4";
    static LinkPoolTest* current;

    static int FsNameOf(const char*, char* buf, int size)
    {
        snprintf(buf, static_cast<size_t>(size), "%s", current->fsType.c_str());
        return 0;
    }

    void SetUp() override
    {
        ResetWalkState();
        current = this;
        static const FsNameOps named = {FsNameOf};
        fsNameOps = &named;
        char place[] = "/tmp/zarn-link-pool-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(place));
        top = place;
        // Eight folders of three files: enough folders for every worker.
        for (int d = 0; d < 8; d++) {
            std::string dir = top + "/D" + std::to_string(d);
            ASSERT_EQ(0, mkdir(dir.c_str(), 0755));
            for (int f = 0; f < 3; f++) {
                FILE* file = fopen((dir + "/F" + std::to_string(f)).c_str(), "w");
                ASSERT_NE(nullptr, file);
                fclose(file);
            }
        }
        inHand.now = 0;
        inHand.most = 0;
    }
    void TearDown() override
    {
        std::string remove = "rm -rf '" + top + "'";
        EXPECT_EQ(0, system(remove.c_str()));
        ResetPlatform();
    }

    // The most entries in hand at once when a pool of six, two of them
    // for a target off a link, walks the folder.
    int MostInHand(bool allAlways)
    {
        std::vector<Walker> walkers(6);
        std::vector<Walker*> pointers;
        for (Walker& w : walkers) {
            w.callback = HoldEntry;
            pointers.push_back(&w);
        }
        WalkPool* pool = StartWalkPool(pointers.data(), 6, 2, allAlways);
        EXPECT_NE(nullptr, pool);
        Walker lead;
        lead.callback = HoldEntry;
        std::string target = top + "/";
        EXPECT_EQ(0, WalkTarget(lead, target.c_str(), true, pool));
        StopWalkPool(pool);
        return inHand.most;
    }
};
LinkPoolTest* LinkPoolTest::current = nullptr;

TEST_F(LinkPoolTest, ATargetOffALinkIsWalkedByTheLocalCount)
{
    inHand.wanted = 3;
    EXPECT_LE(MostInHand(false), 2);
}

TEST_F(LinkPoolTest, ATargetOnALinkOrJobsGivenIsWalkedByAll)
{
    inHand.wanted = 4;
    fsType = "fuse.sshfs";
    EXPECT_GE(MostInHand(false), 4);
    inHand.now = 0;
    inHand.most = 0;
    fsType = "ext4";
    EXPECT_GE(MostInHand(true), 4);
}

}  // namespace
