// TODO: placeholder until the entry processor lands.
#include "convert/process_entry.h"
bool capitalisedSoFar, noLowerSeen, noUpperSeen, moveTried, eaWriteTried;
int ProcessEntry(const char*, const TreeNode*) { return 0; }
int ConvertCase(char*, int, int*) { return 0; }
