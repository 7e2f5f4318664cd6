// TODO: placeholder until the walker lands.
#include "walk/walk.h"
char walkPath[PATH_BUF];
int WalkTarget(const char*, EntryCallback) { return 0; }
int SplitTarget(const char*, char*, char*) { return PERR_INVALID; }
DirTree* ReadTree(const char*, const char*, int, int* error) { *error = PERR_INVALID; return nullptr; }
TreeNode* TreeTop(DirTree*) { return nullptr; }
void SortTree(DirTree*, const char*) {}
void FreeTree(DirTree*) {}
int WalkList(TreeNode*, int, int, const char*, EntryCallback) { return 0; }
void NoteEntryRenamed(const char*) {}
void ResetWalker() {}
