// TODO: placeholder until list files land.
#include "lists/list_file.h"
NameList ReadListFile(NameList head, const char*) { return head; }
