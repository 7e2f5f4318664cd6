// TODO: placeholder until the front end lands.
#include "front/error_exit.h"
#include <cstdlib>
void ErrorExit(int code, const char*) { exit(code); }
