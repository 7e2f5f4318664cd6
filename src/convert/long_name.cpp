// TODO: placeholder until long names land.
#include "convert/long_name.h"
int CheckFileSystem(const char*) { return 0; }
void ProcessLongName(const char*, const char*, const char*, const char*, const char*, bool) {}
void FixHpfsName(char*) {}
