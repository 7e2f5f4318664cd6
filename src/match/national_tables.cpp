// The national-language tables: which bytes lead a double-byte character,
// and the upper- and lower-case forms of every byte, taken once at start-up
// from the platform's data for the current country and code page.
#include <cstring>

#include "match/match.h"
#include "platform/platform.h"

unsigned char leadByteTable[256];
unsigned char upperCaseMap[256];
unsigned char lowerCaseMap[256];

void BuildLowerCaseMap()
{
    for (int b = 0; b < 256; b++) lowerCaseMap[b] = static_cast<unsigned char>(b);
    // Ascending, so that of several bytes with one upper-case form the
    // highest becomes its lower-case form.
    for (int b = 0; b < 256; b++) {
        if (upperCaseMap[b] != b) lowerCaseMap[upperCaseMap[b]] = static_cast<unsigned char>(b);
    }
    // The ASCII letters pair up whatever the code page says.
    for (int b = 'A'; b <= 'Z'; b++) lowerCaseMap[b] = static_cast<unsigned char>(b - 'A' + 'a');
}

void LoadNationalTables()
{
    memset(leadByteTable, 0, sizeof leadByteTable);
    unsigned char ranges[12];
    if (QueryLeadByteRanges(ranges) == 0) {
        for (int i = 0; i < 6; i++) {
            int low = ranges[2 * i];
            int high = ranges[2 * i + 1];
            if (low == 0 && high == 0) break;
            for (int b = low; b <= high; b++) leadByteTable[b] = 1;
        }
    }

    // A failed case mapping leaves the identity, even if it wrote part of
    // its table before failing.
    unsigned char mapped[256];
    for (int b = 0; b < 256; b++) {
        upperCaseMap[b] = static_cast<unsigned char>(b);
        mapped[b] = static_cast<unsigned char>(b);
    }
    if (MapCaseTable(mapped) == 0) memcpy(upperCaseMap, mapped, sizeof upperCaseMap);

    BuildLowerCaseMap();
}
