// A test fixture for code that reads the current directory: a fake in which
// the current directory is /work/src.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "match/match.h"
#include "platform/platform.h"

// When set, the current directory in place of /work/src.
inline const char* fakeCurrentDir = nullptr;

inline int FakeQueryCurrentDir(char* buf, int size)
{
    const char* dir = fakeCurrentDir ? fakeCurrentDir : "/work/src";
    if (static_cast<int>(strlen(dir)) + 1 > size) return PERR_NAME_TOO_LONG;
    memcpy(buf, dir, strlen(dir) + 1);
    return 0;
}
inline int FakeResolveDir(const char*, char*, int) { return PERR_INVALID; }
inline int FakeIsSymlink(const char*) { return 0; }
inline const CurDirOps fakeCurDirOps = {FakeQueryCurrentDir, FakeResolveDir, FakeIsSymlink};

// The character lengths of GB18030, where no lead byte tells them: a byte
// from 0x81 to 0xFE followed by 0x40-0x7E or 0x80-0xFE is two bytes (so a
// second byte may be '\'), followed by 0x30-0x39, 0x81-0xFE, 0x30-0x39 four.
inline int FakeGb18030Length(const char* s, int avail)
{
    auto b = [s](int i) { return static_cast<unsigned char>(s[i]); };
    auto digit = [](unsigned char c) { return c >= 0x30 && c <= 0x39; };
    auto high = [](unsigned char c) { return c >= 0x81 && c <= 0xFE; };
    if (b(0) < 0x80) return b(0) ? 1 : PERR_INVALID;
    if (!high(b(0)) || avail < 2) return PERR_INVALID;
    if ((b(1) >= 0x40 && b(1) <= 0x7E) || (b(1) >= 0x80 && b(1) <= 0xFE)) return 2;
    if (avail >= 4 && digit(b(1)) && high(b(2)) && digit(b(3))) return 4;
    return PERR_INVALID;
}
inline int FakeNoRanges(unsigned char ranges[12])
{
    memset(ranges, 0, 12);
    return 0;
}
inline int FakeNoMapping(unsigned char*) { return 0; }
inline int FakeMultibyte() { return NLS_MULTIBYTE; }
inline int FakeNoCase(const char* s, int max, NlsChar* ch)
{
    int len = FakeGb18030Length(s, max);
    if (len < 1) return len;
    *ch = {len, 0, NLS_NO_CASE, {}};
    memcpy(ch->other, s, static_cast<size_t>(len));
    return 0;
}
inline const NlsOps fakeGb18030Ops = {FakeNoRanges, FakeNoMapping, FakeMultibyte, FakeNoCase,
                                      FakeGb18030Length};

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
        decodedNames = false;
        fakeCurrentDir = nullptr;
    }
    // Marks 0x81 as the lead byte of a double-byte character.
    static void SetLeadByte() { leadByteTable[0x81] = 1; }
    // Reads names as GB18030 through the fake decoder.
    static void UseGb18030()
    {
        nlsOps = &fakeGb18030Ops;
        decodedNames = true;
    }
};
