// The free wrappers over the service tables, and the one place that turns
// an error kind into the text of a report line.
#include "platform/platform.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

// Each call for a system service passes through a pointer to that family's function table, so a
// test can swap in a fake without its callers changing. The wrappers mostly forward arguments and
// results untouched; a few assert their arguments, preset outputs or stand in for an entry the
// table lacks. The pointers and the listing flag are plain shared state read without a lock, so
// change them only while no other thread is calling in. Handles belong to the table that issued
// them, so open and close under the same one. ResetPlatform restores the defaults.
const CurDirOps* curDirOps = &linuxCurDirOps;
const DirListOps* dirListOps = &linuxDirListOps;
const FsNameOps* fsNameOps = &linuxFsNameOps;
const MoveOps* moveOps = &linuxMoveOps;
const LinkOps* linkOps = &linuxLinkOps;
const EaOps* eaOps = &linuxEaOps;
const NlsOps* nlsOps = &linuxNlsOps;
const PipeOps* pipeOps = &linuxPipeOps;
const MemoryOps* memoryOps = &linuxMemoryOps;
const JournalFileOps* journalFileOps = &linuxJournalFileOps;
const UnicodeOps* unicodeOps = &linuxUnicodeOps;

// No wrapper hands this flag to the table; a listing implementation has to ask for it through
// DirListKindOnly.
static bool dirListKindOnly = false;

// Takes the negative kind as the services return it. Fixed texts keep the common report lines
// independent of the C library's wording and message locale.
const char* PlatformErrorText(int err)
{
    switch (err) {
    case PERR_NOT_FOUND: return "No such file or directory";
    case PERR_ACCESS: return "Permission denied";
    case PERR_NAME_TOO_LONG: return "File name too long";
    case PERR_INVALID: return "Invalid argument";
    case PERR_NO_MEMORY: return "Not enough memory";
    // Zarn's own kinds need their cases: 4200 and 4201 are no errno values, so strerror would have
    // no text for them.
    case PERR_NOT_REGULAR: return "not a regular file";
    case PERR_TOO_LARGE: return "too large to be a zarn journal";
    // Negating gives back the errno value: PERR_NO_SPACE is -28, so this asks for strerror(28).
    default: return strerror(-err);
    }
}

int QueryCurrentDir(char* buf, int size)
{
    assert(buf && size > 0);
    return curDirOps->QueryCurrentDir(buf, size);
}
int ResolveDir(const char* dir, char* out, int size)
{
    assert(dir && out && size > 0);
    return curDirOps->ResolveDir(dir, out, size);
}

bool DirListKindOnly() { return dirListKindOnly; }
void SetDirListKindOnly(bool on) { dirListKindOnly = on; }

int IsSymlink(const char* path)
{
    assert(path);
    return curDirOps->IsSymlink(path);
}

int DirOpen(const char* dir, DirSearch* search) { return dirListOps->Open(dir, search); }
int DirNext(DirSearch* search, DirEntry* entry) { return dirListOps->Next(search, entry); }
int DirClose(DirSearch* search) { return dirListOps->Close(search); }
int DirDevice(DirSearch* search, uint64_t* device) { return dirListOps->Device(search, device); }

void* MapMemoryBlock(size_t size, bool large) { return memoryOps->Map(size, large); }
void PrepareMemoryBlock(void* at, size_t size) { memoryOps->Prepare(at, size); }
void UnmapMemoryBlock(void* block, size_t size) { memoryOps->Unmap(block, size); }

int QueryFsName(const char* path, char* buf, int size)
{
    assert(buf && size > 0);
    return fsNameOps->Name(path, buf, size);
}

int QueryMedium(const char* path, char* buf, int size)
{
    assert(buf && size > 0);
    // Emptied first, so that a table without Medium yields 0 with an empty token, not whatever the
    // buffer held before.
    buf[0] = '\0';
    return fsNameOps->Medium ? fsNameOps->Medium(path, buf, size) : 0;
}

int MovePath(const char* from, const char* to)
{
    assert(from && to);
    return moveOps->Move(from, to);
}

// A fake move table may leave the alias query out: it then knows none.
int MoveAlias(const char* from, const char* to)
{
    assert(from && to);
    return moveOps->Alias ? moveOps->Alias(from, to) : 0;
}

// The outputs are preset to "unknown" (inode 0, born -1), so a table without Identity returns 0
// and the caller still reads defined values. A result of 0 alone therefore does not mean an
// identity was found.
int EntryIdentity(const char* path, uint64_t* inode, int64_t* born)
{
    *inode = 0;
    *born = -1;
    return moveOps->Identity ? moveOps->Identity(path, inode, born) : 0;
}

int ReadLinkText(const char* path, char* buf, int size)
{
    assert(path && buf && size > 0);
    return linkOps->Read(path, buf, size);
}
int LinkResolves(const char* path) { return linkOps->Resolves(path); }
int MakeLink(const char* target, const char* path)
{
    // An empty target is ruled out here because Linux refuses to make a symbolic link with no
    // text.
    assert(target && *target && path);
    return linkOps->Make(target, path);
}
int ExchangeEntries(const char* a, const char* b) { return linkOps->Exchange(a, b); }
int RemoveLink(const char* path) { return linkOps->Remove(path); }

int JournalDir(char* buf, int size, bool make)
{
    assert(buf && size > 0);
    return journalFileOps->Dir(buf, size, make);
}
int JournalFileCreate(const char* path, int* handle) { return journalFileOps->Create(path, handle); }
int JournalFileOpenAppend(const char* path, int* handle) { return journalFileOps->OpenAppend(path, handle); }
int JournalFileOpenRead(const char* path, int* handle) { return journalFileOps->OpenRead(path, handle); }
int JournalFileInUse(int handle) { return journalFileOps->InUse(handle); }
int JournalFileAppend(int handle, const void* data, size_t size)
{
    return journalFileOps->Append(handle, data, size);
}
long JournalFileReadAt(int handle, int64_t offset, void* buf, size_t size)
{
    return journalFileOps->ReadAt(handle, offset, buf, size);
}
int JournalFileSize(int handle, int64_t* size) { return journalFileOps->Size(handle, size); }
int JournalFileClose(int handle) { return journalFileOps->Close(handle); }
int JournalFileRemove(const char* path) { return journalFileOps->Remove(path); }
long JournalRunId() { return journalFileOps->RunId(); }
int JournalNow(char* buf, int size) { return journalFileOps->Now(buf, size); }
int JournalRunAlive(long id) { return journalFileOps->RunAlive(id); }
void JournalWaitPast(int64_t ns) { journalFileOps->WaitPast(ns); }
int JournalLocalTime(int64_t seconds, char* buf, int size) { return journalFileOps->LocalTime(seconds, buf, size); }

// Overwrites the record without freeing it: one that still owns a value must go through FreeEa
// first, or that block leaks.
int ReadEa(EaRecord* record, const char* path, const char* name)
{
    record->flags = 0;
    record->size = 0;
    record->value = nullptr;
    record->origin = 0;
    return eaOps->Read(record, path, name);
}
int WriteEa(const EaRecord* record, const char* path, const char* name)
{
    return eaOps->Write(record, path, name);
}
// The value must come from malloc's family. Nulling it makes a second call harmless, but size and
// flags keep their old numbers, so do not use size afterwards.
void FreeEa(EaRecord* record)
{
    free(record->value);
    record->value = nullptr;
}

// Success is 0, not the number of pairs. With all six pairs in use no zero pair follows, so a
// reader must also stop after 12 bytes.
int QueryLeadByteRanges(unsigned char ranges[12]) { return nlsOps->LeadByteRanges(ranges); }
// The caller fills the table first, normally with each byte's own value: entry 0x62 ('b') then
// becomes 0x42 ('B'). In a UTF-8 locale the Linux table writes only the entries for a to z and
// leaves the others as they were.
int MapCaseTable(unsigned char table[256]) { return nlsOps->MapCase(table); }
int QueryNameCoding() { return nlsOps->Coding(); }
// Cap max at NLS_CHAR_MAX even when more of the name remains: the Linux table answers PERR_INVALID
// for 5 or more instead of reading just the first character. The same holds for avail in
// QueryCharLength.
int ReadNlsChar(const char* s, int max, NlsChar* ch) { return nlsOps->ReadChar(s, max, ch); }
int QueryCharLength(const char* s, int avail) { return nlsOps->CharLength(s, avail); }

int UnicodeOpen(char* why, int size)
{
    assert(why && size > 0);
    // Leaves why a valid empty string when the table writes no reason.
    why[0] = '\0';
    return unicodeOps->Open(why, size);
}
bool UnicodeHasBinaryProperty(int32_t c, int property) { return unicodeOps->HasBinaryProperty(c, property); }
// The result can be longer than the source: "ß" becomes "SS", so length 1 with capacity 1 returns
// 2 and sets an overflow status. Set status to 0 before the call, since ICU does nothing when it
// already holds an error.
int32_t UnicodeStrToUpper(char16_t* dest, int32_t capacity, const char16_t* src, int32_t length, const char* locale,
                          int* status)
{
    return unicodeOps->StrToUpper(dest, capacity, src, length, locale, status);
}
int32_t UnicodeStrToLower(char16_t* dest, int32_t capacity, const char16_t* src, int32_t length, const char* locale,
                          int* status)
{
    return unicodeOps->StrToLower(dest, capacity, src, length, locale, status);
}
int32_t UnicodeFoldCase(int32_t c, uint32_t options) { return unicodeOps->FoldCase(c, options); }
void* UnicodeCaseMapOpen(const char* locale, uint32_t options, int* status)
{
    return unicodeOps->CaseMapOpen(locale, options, status);
}
int32_t UnicodeCaseMapToTitle(void* caseMap, char16_t* dest, int32_t capacity, const char16_t* src, int32_t length,
                              int* status)
{
    // Opening a case map can fail and give null, so check its status before coming here.
    assert(caseMap);
    return unicodeOps->CaseMapToTitle(caseMap, dest, capacity, src, length, status);
}

int PipeOpenWrite(const char* command, FILE** pipe) { return pipeOps->OpenWrite(command, pipe); }
// Takes only a stream from PipeOpenWrite; a plain fclose would leave the command unwaited for. On
// Linux the result is a wait status, not an exit code: a command that exits with 1 gives 256, so
// decode it with WIFEXITED and WEXITSTATUS.
int PipeClose(FILE* pipe) { return pipeOps->Close(pipe); }

// Only pointers and the flag change; nothing open is closed. Finish with a fake's handles, blocks
// and streams before calling this, or they will be released through the real tables.
void ResetPlatform()
{
    curDirOps = &linuxCurDirOps;
    dirListOps = &linuxDirListOps;
    fsNameOps = &linuxFsNameOps;
    moveOps = &linuxMoveOps;
    linkOps = &linuxLinkOps;
    eaOps = &linuxEaOps;
    nlsOps = &linuxNlsOps;
    pipeOps = &linuxPipeOps;
    memoryOps = &linuxMemoryOps;
    journalFileOps = &linuxJournalFileOps;
    unicodeOps = &linuxUnicodeOps;
    stdStreamOps = &linuxStdStreamOps;
    dirListKindOnly = false;
    // The terminal and asking families have reset functions of their own, called here so that one
    // call restores them too.
    ResetTerminalOps();
    ResetAskOps();
}
