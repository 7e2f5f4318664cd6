// TODO: placeholder until the matcher lands.
#include "match/match.h"
int MatchName(const char*, const char*, unsigned) { return 1; }
