// The free wrappers over the asking and editing tables.
#include "platform/platform.h"

#include <cassert>

// Forwards each call to the table askOps or editOps points at, so replacing a pointer redirects
// later calls until ResetAskOps restores the Linux tables.
const AskOps* askOps = &linuxAskOps;
const EditOps* editOps = &linuxEditOps;

int AskOpen(int* fd)
{
    assert(fd);
    return askOps->Open(fd);
}
int AskRows(int fd) { return askOps->Rows(fd); }
int AskWrite(int fd, const char* text, size_t len) { return askOps->Write(fd, text, len); }
int AskReadLine(int fd, char* buf, int size, bool (*stopped)())
{
    assert(buf && size > 0 && stopped);
    return askOps->ReadLine(fd, buf, size, stopped);
}
int AskClose(int fd) { return askOps->Close(fd); }

int EditFileCreate(const char* prefix, const char* text, size_t len, char* path, int size)
{
    assert(prefix && path && size > 0);
    // Emptied first, so that a Create failing before it writes path leaves no old bytes there.
    path[0] = '\0';
    return editOps->Create(prefix, text, len, path, size);
}
int EditFileRead(const char* path, char** text, size_t* len)
{
    assert(path && text && len);
    *text = nullptr;
    *len = 0;
    // The Linux table allocates the text with malloc, so the caller releases it with free; after a
    // failure text stays null.
    return editOps->Read(path, text, len);
}
int EditFileRemove(const char* path) { return editOps->Remove(path); }
int RunEditor(const char* command, const char* file)
{
    assert(command && file);
    return editOps->RunEditor(command, file);
}

void ResetAskOps()
{
    askOps = &linuxAskOps;
    editOps = &linuxEditOps;
}
