// TODO: placeholder until name lists land.
#include "front/settings.h"
NameList AddString(NameList head, const char*) { return head; }
void FreeNameList(NameList) {}
