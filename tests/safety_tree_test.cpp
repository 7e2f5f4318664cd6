// The data-safety suite on generated trees: tools/safety/safety.py builds a
// seeded tree of awkward entries beside a sentinel tree, runs zarn with each
// option set and checks that nothing was lost, overwritten, renamed beyond
// letter case or reached outside the target (see the script for the whole
// list).  Larger trees and more seeds: run the script by hand.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "zarn_run.h"

namespace {

struct ScriptResult {
    int status;
    std::string output;
};

ScriptResult RunSafetyScript(const std::string& args)
{
    const std::string command = "python3 " ZARN_SOURCE_DIR "/tools/safety/safety.py " + args +
                                " --zarn " ZARN_BINARY " 2>&1";
    ScriptResult result{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) result.output.append(buf, n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The script says "skip" for what this machine cannot do (no way to mount
// exFAT); a run where only some option sets skipped (those that need user
// attributes) still ran the others, and counts as run.
bool Skipped(const ScriptResult& r)
{
    const bool anySkip = r.output.rfind("skip", 0) == 0 || r.output.find("\nskip") != std::string::npos;
    const bool anyRun = r.output.rfind("ok", 0) == 0 || r.output.find("\nok") != std::string::npos;
    return r.status == 0 && anySkip && !anyRun;
}

bool CanRunUnprivileged() { return geteuid() == 0 && access("/usr/bin/setpriv", X_OK) == 0; }

}  // namespace

TEST(SafetyTree, EveryOptionSetKeepsEveryEntry)
{
    for (const char* seed : {"1", "2"}) {
        const ScriptResult r = RunSafetyScript(std::string("check --size 120 --seed ") + seed);
        if (Skipped(r)) GTEST_SKIP() << r.output;
        EXPECT_EQ(r.status, 0) << r.output;
    }
}

// As the owner of the tree but not root: read-only directories refuse
// renames and read-only files refuse attribute writes, and each refusal is
// reported and counted.
TEST(SafetyTree, UnprivilegedOwnerOfTheTree)
{
    if (!CanRunUnprivileged()) GTEST_SKIP() << "needs root and setpriv to run as another user";
    const ScriptResult r = RunSafetyScript(
        "check --size 120 --seed 3 --unprivileged --sets lower_all,long_and_real,long_replace_all");
    if (Skipped(r)) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// On a file system without user attributes (ramfs) only the option sets
// that write or read .LONGNAME skip; every other set still runs.
TEST(SafetyTree, OnlyTheLongNameSetsSkipWithoutUserAttributes)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a ramfs";
    ScratchDir dir;
    if (system(("mount -t ramfs zarn-test " + dir.path() + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "cannot mount a ramfs";
    const ScriptResult r = RunSafetyScript("check --size 60 --seed 2 --dir " + dir.path());
    EXPECT_EQ(system(("umount " + dir.path()).c_str()), 0);
    EXPECT_EQ(r.status, 0) << r.output;
    for (const char* set : {"lower_all", "lower_force", "upper", "more_mixed", "dirs", "check", "absolute"})
        EXPECT_NE(r.output.find(std::string("ok   ") + set + " "), std::string::npos) << set << "\n" << r.output;
    for (const char* set : {"long_and_real", "long_replace", "long_replace_all"})
        EXPECT_NE(r.output.find(std::string("skip ") + set + " "), std::string::npos) << set << "\n" << r.output;
}

// Killed at several points of a converting run, zarn leaves every entry
// under its old or its new name.
TEST(SafetyTree, KilledRunsLeaveOldOrNewNames)
{
    const ScriptResult r = RunSafetyScript("kill --size 2000 --kills 3 --seed 4");
    EXPECT_EQ(r.status, 0) << r.output;
}

// On Linux '\\' is a byte of a name.  An entry holding one that comes first
// in a target must not end the run before the target's other entries.
TEST(SafetyTree, BackslashNameFirstInTarget)
{
    for (const char* first : {"A\\B.TXT", "..\\UP.TXT"}) {
        ScratchDir dir;
        dir.Make(first, "x");
        dir.Make("ZZZ.TXT", "z");
        RunOptions opts;
        opts.cwd = dir.path();
        const RunResult r = RunZarnBinary({"-a", "-r", "-qq", "*"}, opts);
        EXPECT_EQ(r.status, 0) << first << r.err;
        EXPECT_EQ(r.err, "") << first;
        const std::vector<std::string> names = dir.List();
        EXPECT_NE(std::find(names.begin(), names.end(), "zzz.txt"), names.end()) << first;
    }
}

// The same on file systems that ignore case, where a case-only change goes
// through a temporary name: a kill between its two steps leaves the entry
// there, and the next run must put it back (an exFAT image through FUSE,
// which refuses no-replace renames, and NTFS through lowntfs-3g with
// ignore_case, which takes them).
TEST(SafetyTree, KilledRunsOnCaseBlindFileSystem)
{
    const ScriptResult r = RunSafetyScript("kill --exfat --size 1000 --kills 4 --seed 5");
    if (Skipped(r)) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

TEST(SafetyTree, KilledRunsOnNtfsIgnoringCase)
{
    const ScriptResult r = RunSafetyScript("kill --ntfs --size 400 --kills 12 --seed 5");
    if (Skipped(r)) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}
