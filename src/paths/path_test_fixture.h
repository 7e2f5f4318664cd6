// A test fixture for code that reads the current directory: a fake in which,
// with drives, drive C is current at C:/WORK/SRC and every other drive is at
// its root, and without drives the current directory is /work/src.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "match/match.h"
#include "platform/platform.h"

// When set, the current directory of every drive.
inline const char* fakeCurrentDir = nullptr;

inline int FakeQueryCurrentDir(int drive, char* buf, int size)
{
    char root[4];
    const char* dir = fakeCurrentDir;
    if (!dir && !PlatformHasDrives()) dir = "/work/src";
    if (!dir && (drive == 0 || drive == 'C')) dir = "C:/WORK/SRC";
    if (!dir) {
        snprintf(root, sizeof root, "%c:/", drive);
        dir = root;
    }
    if (static_cast<int>(strlen(dir)) + 1 > size) return PERR_NAME_TOO_LONG;
    memcpy(buf, dir, strlen(dir) + 1);
    return 0;
}
inline int FakeQueryCurrentDrive() { return PlatformHasDrives() ? 'C' : 0; }
inline int FakeResolveDir(const char*, char*, int) { return PERR_INVALID; }
inline int FakeIsSymlink(const char*) { return 0; }
inline const CurDirOps fakeCurDirOps = {FakeQueryCurrentDir, FakeQueryCurrentDrive, FakeResolveDir,
                                        FakeIsSymlink};

class PathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetPlatform();
        curDirOps = &fakeCurDirOps;
        memset(leadByteTable, 0, sizeof leadByteTable);
    }
    void TearDown() override
    {
        ResetPlatform();
        memset(leadByteTable, 0, sizeof leadByteTable);
        fakeCurrentDir = nullptr;
    }
    // Marks 0x81 as the lead byte of a double-byte character.
    static void SetLeadByte() { leadByteTable[0x81] = 1; }
};
