// TODO: placeholder until the help screen lands.
#include "front/help.h"
#include <cstdlib>
const char* const VERSION_TEXT = "Ver 1.6a";
const char* const RELEASE_TEXT = "";
void ShowHelp() {}
void OpenPager(int) {}
void ClosePager() {}
void HelpExit(int code, const char*) { exit(code); }
