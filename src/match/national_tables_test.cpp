#include <gtest/gtest.h>

#include <cstring>

#include "match/match.h"
#include "platform/platform.h"

namespace {

class NationalTables : public ::testing::Test {
protected:
    void SetUp() override { ResetPlatform(); }
    void TearDown() override
    {
        ResetPlatform();
        LoadNationalTables();
    }
};

TEST_F(NationalTables, LowerCaseMapFromUpperCaseMap)
{
    for (int b = 0; b < 256; b++) upperCaseMap[b] = static_cast<unsigned char>(b);
    for (int b = 'a'; b <= 'z'; b++) upperCaseMap[b] = static_cast<unsigned char>(b - 0x20);
    upperCaseMap[0xE0] = 0xC0;   // two bytes share one upper-case form:
    upperCaseMap[0xE1] = 0xC0;   // the higher one becomes its lower-case form
    upperCaseMap[0xF2] = 0x90;
    upperCaseMap[0xF0] = 'A';    // the ASCII pairs hold whatever came before
    upperCaseMap[0x7E] = 'Z';
    BuildLowerCaseMap();

    unsigned char want[256];
    for (int b = 0; b < 256; b++) want[b] = static_cast<unsigned char>(b);
    for (int b = 'A'; b <= 'Z'; b++) want[b] = static_cast<unsigned char>(b + 0x20);
    want[0xC0] = 0xE1;
    want[0x90] = 0xF2;
    for (int b = 0; b < 256; b++) EXPECT_EQ(lowerCaseMap[b], want[b]) << "byte " << b;
}

int SixRanges(unsigned char ranges[12])
{
    static const unsigned char pairs[12] = {0x81, 0x83, 0x85, 0x85, 0x90, 0x8F,
                                            0xA0, 0xA1, 0xE0, 0xE0, 0xFC, 0xFF};
    memcpy(ranges, pairs, 12);
    return 0;
}
int ShiftLatin1(unsigned char table[256])
{
    for (int b = 'a'; b <= 'z'; b++) table[b] = static_cast<unsigned char>(b - 0x20);
    table[0xE9] = 0xC9;
    return 0;
}
int NotUtf8() { return 0; }
// Reads every byte as a character of its own: 0xE9 and 0xC9 a case pair,
// 0xDF a lower-case letter without upper-case form, 0xD7 paired with 'x'
// (which the tables must refuse: a national byte never becomes ASCII).
int Latin1Char(const char* s, int, NlsChar* ch)
{
    auto c = static_cast<unsigned char>(s[0]);
    *ch = {1, c, NLS_NO_CASE, {c}};
    if (c == 0xE9 || c == 0xDF) ch->kind = NLS_LOWER;
    if (c == 0xC9 || c == 0xD7) ch->kind = NLS_UPPER;
    if (c == 0xE9) ch->other[0] = 0xC9;
    if (c == 0xC9) ch->other[0] = 0xE9;
    if (c == 0xD7) ch->other[0] = 'x';
    return 0;
}
int NoChar(const char*, int, NlsChar*) { return PERR_INVALID; }
int NoLength(const char*, int) { return PERR_INVALID; }
const NlsOps sixRangesOps = {SixRanges, ShiftLatin1, NotUtf8, Latin1Char, NoLength};

TEST_F(NationalTables, LoadsLeadBytesAndCaseMaps)
{
    nlsOps = &sixRangesOps;
    LoadNationalTables();
    const int leads[] = {0x81, 0x82, 0x83, 0x85, 0xA0, 0xA1, 0xE0, 0xFC, 0xFD, 0xFE, 0xFF};
    int count = 0;
    for (int b = 0; b < 256; b++) count += leadByteTable[b] != 0;
    EXPECT_EQ(count, 11);   // a pair whose high end is below its low end holds nothing
    for (int b : leads) EXPECT_TRUE(IsLeadByte(static_cast<unsigned char>(b))) << b;
    const int q = 'q', bigQ = 'Q';
    EXPECT_EQ(upperCaseMap[q], bigQ);
    EXPECT_EQ(upperCaseMap[0xE9], 0xC9);
    EXPECT_EQ(upperCaseMap[0xC9], 0xC9);
    EXPECT_EQ(lowerCaseMap[0xC9], 0xE9);
    EXPECT_EQ(lowerCaseMap[bigQ], q);
    // The bytes above 127 that are characters of their own, case by case;
    // a lead byte is never asked.
    EXPECT_EQ(byteCaseKind[0xE9], NLS_LOWER);
    EXPECT_EQ(byteOtherCase[0xE9], 0xC9);
    EXPECT_EQ(byteCaseKind[0xC9], NLS_UPPER);
    EXPECT_EQ(byteOtherCase[0xC9], 0xE9);
    EXPECT_EQ(byteCaseKind[0xDF], NLS_LOWER);
    EXPECT_EQ(byteOtherCase[0xDF], 0xDF);
    EXPECT_EQ(byteCaseKind[0xD7], NLS_UPPER);
    EXPECT_EQ(byteOtherCase[0xD7], 0xD7);
    EXPECT_EQ(byteCaseKind[0x81], NLS_NO_CASE);
    EXPECT_FALSE(utf8Names);
}

int RangesThenZeroPair(unsigned char ranges[12])
{
    static const unsigned char pairs[12] = {0x81, 0x9F, 0, 0, 0xE0, 0xFC};
    memcpy(ranges, pairs, 12);
    return 0;
}
int FailAfterScribbling(unsigned char table[256])
{
    memset(table, 'X', 256);
    return -1;
}
const NlsOps failingCaseOps = {RangesThenZeroPair, FailAfterScribbling, NotUtf8, NoChar, NoLength};

TEST_F(NationalTables, ZeroPairEndsRangesAndFailedCaseMappingLeavesIdentity)
{
    nlsOps = &failingCaseOps;
    LoadNationalTables();
    EXPECT_TRUE(IsLeadByte(0x81));
    EXPECT_TRUE(IsLeadByte(0x9F));
    EXPECT_FALSE(IsLeadByte(0xA0));
    EXPECT_FALSE(IsLeadByte(0xE0));
    for (int b = 0; b < 256; b++) {
        EXPECT_EQ(upperCaseMap[b], b);
        EXPECT_EQ(lowerCaseMap[b], b >= 'A' && b <= 'Z' ? b + 0x20 : b);
    }
}

TEST_F(NationalTables, CLocaleHasNoLeadBytesAndAsciiCaseOnly)
{
    LoadNationalTables();
    for (int b = 0; b < 256; b++) {
        EXPECT_FALSE(IsLeadByte(static_cast<unsigned char>(b)));
        EXPECT_EQ(upperCaseMap[b], b >= 'a' && b <= 'z' ? b - 0x20 : b);
        EXPECT_EQ(lowerCaseMap[b], b >= 'A' && b <= 'Z' ? b + 0x20 : b);
    }
}

}  // namespace
