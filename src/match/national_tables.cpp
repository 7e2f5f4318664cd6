// TODO: placeholder until the national tables land.
#include "match/match.h"
unsigned char leadByteTable[256];
unsigned char upperCaseMap[256];
unsigned char lowerCaseMap[256];
void BuildLowerCaseMap() {}
void LoadNationalTables() {}
