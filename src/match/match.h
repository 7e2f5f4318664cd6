// The wildcard matcher in its two styles, and the national-language tables.
#pragma once

constexpr unsigned MATCH_STYLE_POSIX = 0;
constexpr unsigned MATCH_STYLE_OS2 = 1;
constexpr unsigned MATCH_PATHNAME = 0x20;
constexpr unsigned MATCH_PERIOD = 0x40;
constexpr unsigned MATCH_IGNORECASE = 0x80;
constexpr unsigned MATCH_PATHPREFIX = 0x100;

// Matches name against pattern.  Returns 0 for a match, 1 for no match and
// 2 when the pattern or the name is malformed.  Reads both strings in place
// and allocates nothing.
int MatchName(const char* pattern, const char* name, unsigned flags);

// The national tables, written once by LoadNationalTables and read-only
// afterwards (tests may write them directly, then reload).
extern unsigned char leadByteTable[256];   // non-zero for a lead byte
extern unsigned char upperCaseMap[256];
extern unsigned char lowerCaseMap[256];

// Fills the three tables from the platform's national-language data: lead
// bytes first, then the upper-case map, then the lower-case map built from it.
void LoadNationalTables();

// Rebuilds the lower-case map from upperCaseMap (the last step of loading).
void BuildLowerCaseMap();

// Whether c is a lead byte of a double-byte character.
inline bool IsLeadByte(unsigned char c) { return leadByteTable[c] != 0; }
