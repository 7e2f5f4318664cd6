// A directory of the tree swapped for a symbolic link after the tree was
// read: the walk and the entry processor must not reach through the link.
// The tree is walked in-process with the real platform services; the swap
// is made from a callback that stands in front of ProcessEntry, at the
// first entry (right after the read) or in the middle of a directory whose
// handle is already in use.  Beside the tree lies a sentinel directory with
// the same names and .LONGNAME values, which a rename or an attribute write
// through the link would change.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "convert/process_entry.h"
#include "front/options.h"
#include "journal/journal_writer.h"
#include "run/run.h"
#include "match/match.h"
#include "platform/platform.h"
#include "walk/walk.h"
#include "zarn_run.h"

namespace {

const char kLongName[] = "user..LONGNAME";

// A .LONGNAME value: type 0xFFFD, the text's length, the text.
std::string LongNameValue(const std::string& text)
{
    std::string value = "\xfd\xff";
    value += static_cast<char>(text.size() & 0xFF);
    value += static_cast<char>(text.size() >> 8);
    return value + text;
}

// Every entry below dir with its content and .LONGNAME value, one line each.
void Describe(const std::string& dir, const std::string& prefix, std::vector<std::string>* out)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = dir + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        char value[256];
        const ssize_t len = lgetxattr(path.c_str(), kLongName, value, sizeof value);
        std::string line = prefix + name + " [";
        if (len > 4) line.append(value + 4, static_cast<size_t>(len - 4));
        line += "]";
        if (S_ISREG(st.st_mode)) {
            std::ifstream in(path);
            std::stringstream content;
            content << in.rdbuf();
            line += " " + content.str();
        }
        out->push_back(line);
        if (S_ISDIR(st.st_mode)) Describe(path, prefix + name + "/", out);
    }
}

std::vector<std::string> Describe(const std::string& dir)
{
    std::vector<std::string> out;
    Describe(dir, "", &out);
    return out;
}

// The swap: when the entry whose path ends in trigger is presented, the
// directory victim is moved aside and a link to the sentinel put in its
// place, before the entry is processed.
struct Swap {
    std::string trigger;
    std::string victim;      // relative to the scratch directory
    std::string linkText;    // what the link in its place says
    bool done;
};
Swap swap;
std::string top;

int SwappingCallback(void* context, const char* path, const TreeNode* node)
{
    const std::string p = path;
    if (!swap.done && p.size() >= swap.trigger.size() &&
        p.compare(p.size() - swap.trigger.size(), swap.trigger.size(), swap.trigger) == 0) {
        swap.done = true;
        const std::string victim = top + "/" + swap.victim;
        if (rename(victim.c_str(), (victim + ".away").c_str()) != 0 ||
            symlink(swap.linkText.c_str(), victim.c_str()) != 0)
            ADD_FAILURE() << "cannot swap " << victim;
    }
    return ProcessEntry(*static_cast<EntryWork*>(context), path, node);
}

}  // namespace

TEST(SafetySwap, DirectorySwappedForLinkAfterTheReadIsNotFollowed)
{
    struct Case {
        const char* trigger;   // the swap happens when this entry comes
        const char* victim;
        const char* linkText;
    };
    const Case cases[] = {
        // Right after the read: the first entry of the walk.
        {"/tree/OTHER.TXT", "tree/SUB", "../sentinel"},
        // The target directory itself.
        {"/tree/OTHER.TXT", "tree", "sentinel"},
        // In the middle of a directory, after a rename in it (the
        // directory itself has been renamed to sub by then).
        {"/sub/FILE2.TXT", "tree/sub", "../sentinel"},
        // An ancestor, while the walk is a level further down.
        {"/sub/subdir/INNER.TXT", "tree/sub", "../sentinel"},
    };
    for (const Case& c : cases) {
        ScratchDir scratch;
        char real[PATH_MAX];
        ASSERT_NE(nullptr, realpath(scratch.path().c_str(), real));
        top = real;
        // The sentinel holds every path the walk will use, under the
        // names the tree's directories have at that moment.
        for (const char* base : {"tree/SUB", "sentinel"}) {
            const std::string b = base;
            scratch.Make(b + "/FILE.TXT", base);
            scratch.Make(b + "/FILE2.TXT", base);
            scratch.Make(b + "/SUBDIR/INNER.TXT", base);
            if (b == "sentinel") scratch.Make(b + "/subdir/INNER.TXT", base);
            for (const char* name : {"/FILE.TXT", "/FILE2.TXT", "/SUBDIR", "/SUBDIR/INNER.TXT"}) {
                const std::string value = LongNameValue(std::string("LONG") + name);
                ASSERT_EQ(0, setxattr((top + "/" + b + name).c_str(), kLongName, value.data(),
                                      value.size(), 0));
            }
        }
        scratch.Make("tree/OTHER.TXT", "other");
        scratch.Make("sentinel/OTHER.TXT", "sentinel");
        const std::vector<std::string> sentinelBefore = Describe(top + "/sentinel");
        ASSERT_EQ(7u, sentinelBefore.size());

        // -a -r -L+: every name and every .LONGNAME value would change.
        ResetPlatform();
        LoadNationalTables();
        const ParsedOptions parsed = ParseWords({"-a", "-r", "-L+", "-qq", top + "/tree/*"});
        ASSERT_FALSE(parsed.error);
        const Options& options = parsed.options;
        // One worker, on the heap (it is large), as the driver makes it.
        auto journal = std::make_unique<JournalWriter>();   // never started: no journal
        ::Run run(options, *journal);
        auto work = std::make_unique<EntryWork>(run);
        work->walker.callback = SwappingCallback;
        work->walker.context = work.get();
        swap = {c.trigger, c.victim, c.linkText, false};
        EXPECT_EQ(0, WalkTarget(work->walker, options.targets->name, options.recursive));
        FreeNameList(options.targets);

        EXPECT_TRUE(swap.done) << c.trigger;
        EXPECT_EQ(sentinelBefore, Describe(top + "/sentinel")) << c.trigger << " " << c.victim;
        // The walk itself went on: the entry of the trigger was converted
        // where its directory was not swapped under it.
        struct stat st;
        if (std::string(c.victim) != "tree") {
            EXPECT_EQ(0, lstat((top + "/tree/other.txt").c_str(), &st)) << c.trigger;
        }
    }
}
