// TODO: placeholder until the path helpers land.
#include "paths/paths.h"
#include <cstring>
// Takes the text after the last '/' byte, or path itself without one; MakePath and
// MakeAbsolutePath empty dst before returning -1.
const char* GetNamePart(const char* path) { const char* s = strrchr(path, '/'); return s ? s + 1 : path; }
int SplitPath(const char*, char*, char*, char*, char*) { return -1; }
int MakePath(char* dst, int, const char*, const char*, const char*, const char*) { dst[0] = 0; return -1; }
int MakeAbsolutePath(char* dst, const char*, int) { dst[0] = 0; return -1; }
