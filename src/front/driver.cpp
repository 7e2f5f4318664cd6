// TODO: placeholder until the front end lands.
#include "front/options.h"
#include <cstdio>
#include <cstdlib>
void RunZarn(int, char**) { puts("zarn: not built yet"); exit(0); }
