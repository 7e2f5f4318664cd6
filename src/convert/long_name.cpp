// Long names kept in the .LONGNAME extended attribute, and the per-target
// file-system check that decides what can be done on a target at all.
//
// The attribute's value is a 4-byte header (the type code of text, FD FF,
// and the text's length, both little-endian; kept as read) followed by the
// long name, which ends at the first zero byte or at the end of the value.
// A value of another type, or whose length runs past its end, is no long
// name: one written by hand as plain text would be misread from its header.
// Depending on the long-name mode the long name is converted by the case
// rule and written back, or it replaces the entry's real name, or both
// (converted first).
#include "convert/long_name.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "convert/links.h"
#include "convert/process_entry.h"
#include "convert/report_lines.h"
#include "rename/rename.h"
#include "run/options.h"
#include "paths/paths.h"
#include "walk/walk.h"

static const char* const LONG_NAME_ATTR = ".LONGNAME";
// The header before the long name in the attribute's value.
constexpr int LONG_NAME_HEADER = 4;
// The header's type code of text, as its first two bytes.
constexpr unsigned char TEXT_TYPE_LOW = 0xFD;
constexpr unsigned char TEXT_TYPE_HIGH = 0xFF;

int CheckFileSystem(EntryWork& w, const char* path)
{
    TargetCheck& target = w.run.target;
    target.longNameMode = w.run.options.longNameMode;
    char* fsDir = w.fsDir;

    // The file system that holds the entry is the one of its directory (an
    // entry that is itself a mount point is renamed in its parent's).  The
    // walker joins a path with '/' alone, so the directory ends at the last
    // '/': a '\' there is a byte of the entry's name, and cutting at it
    // would ask for a directory that does not exist.
    const char* slash = strrchr(path, '/');
    size_t dirLength = slash ? static_cast<size_t>(slash - path) + 1 : 0;
    if (dirLength == 0) {
        strcpy(fsDir, ".");
    } else {
        if (dirLength >= PATH_BUF) dirLength = PATH_BUF - 1;
        memcpy(fsDir, path, dirLength);
        fsDir[dirLength] = '\0';
    }
    // Linux type names can be longer than targetFsName holds ("fuse.xdg-
    // document-portal"); such a name is never "FAT", so its head will do.
    char name[NAME_BUF];
    if (QueryFsName(fsDir, name, sizeof name) != 0 || !name[0]) {
        w.fatalCode = 7;
        w.fatalText = "_filesys";
        return 7;
    }
    size_t length = strnlen(name, FS_NAME_BUF - 1);
    memcpy(target.fsName, name, length);
    target.fsName[length] = '\0';

    // FAT keeps no long real names: only the attribute can be converted.
    if (strcmp(target.fsName, "FAT") == 0) {
        LongNameMode asked = w.run.options.longNameMode;
        if (asked != LongNameMode::LongName && asked != LongNameMode::Both) return -1;
        target.longNameMode = LongNameMode::LongName;
    }
    return 0;
}

void FixHpfsName(char* text)
{
    for (unsigned char* s = reinterpret_cast<unsigned char*>(text); *s; s++) {
        unsigned char c = *s;
        if (c < 0x20 || c >= 0x80 || strchr("\"*/:<>?\\|", c)) *s = '!';
    }
}

// Splits the long name of length bytes at its last '.', byte by byte.
// Returns -1 when it does not fit the working strings.
static int SplitLongName(EntryWork& w, const unsigned char* text, size_t length)
{
    if (length > NAME_MAX_LEN) return -1;
    size_t dot = length;
    for (size_t i = 0; i < length; i++) {
        if (text[i] == '.') dot = i;
    }
    memcpy(w.longBody, text, dot);
    w.longBody[dot] = '\0';
    memcpy(w.longExt, text + dot, length - dot);
    w.longExt[length - dot] = '\0';
    return 0;
}

// Counts and reports the outcome of the long name's conversion: result 0
// (written, or in check mode would be), or the error kind that stopped it.
static void ReportLongName(EntryWork& w, int result, const char* path, bool isDirectory)
{
    if (result == 0) {
        w.counts.changed++;
        w.dirChanges++;
        w.counts.eaChanged++;
    } else {
        w.counts.failed++;
    }
    ChangeOutcome outcome;
    outcome.kind = ChangeKind::LongName;
    outcome.isDirectory = isDirectory;
    outcome.error = result;
    outcome.path = path;
    outcome.oldBody = w.longBody;
    outcome.oldExt = w.longExt;
    outcome.newBody = w.workBody;
    outcome.newExt = w.workExt;
    ReportOutcome(w.run.options, w.line, outcome);
}

// Converts the working copies by the case rule, puts them into the value
// and writes it back when the acceptance rule lets it.  Returns whether the
// rule accepted a conversion that changes the long name and that a name
// can hold.
static bool ConvertLongName(EntryWork& w, EaRecord* record, const char* path, bool isDirectory,
                            uint64_t inode)
{
    char* workBody = w.workBody;
    char* workExt = w.workExt;
    unsigned char* oldValue = w.oldValue;
    const Options& o = w.run.options;
    int letteredParts = 0;
    w.caseState.capitalisedSoFar = true;
    w.caseState.tooLong = false;
    int convertedParts = ConvertCase(o.caseRule, w.caseState, workBody, o.convertBody, &letteredParts);
    convertedParts += ConvertCase(o.caseRule, w.caseState, workExt, o.convertExt, &letteredParts);
    if (!AcceptsConversion(o.caseRule, letteredParts, convertedParts)) return false;

    // A long name whose new form would pass the longest a name can be
    // fails, and a real name taken from it is taken as read; one that gives
    // back the same bytes changes nothing at all.
    size_t bodyLength = strlen(workBody);
    size_t extLength = strlen(workExt);
    if (w.caseState.tooLong || bodyLength + extLength > NAME_MAX_LEN) {
        ReportLongName(w, PERR_NAME_TOO_LONG, path, isDirectory);
        return false;
    }
    if (strcmp(workBody, w.longBody) == 0 && strcmp(workExt, w.longExt) == 0) return false;

    // In a UTF-8 locale the text may have grown: the value then grows with
    // it, and its header gives the new length.  A shorter text fills the
    // bytes it came from, and what follows it up to the value's end becomes
    // zeros.  The value as read goes into the journal beside the new one.
    // A value larger than any system keeps (-1) is written unrecorded.
    int32_t oldSize = record->size <= static_cast<int32_t>(sizeof w.oldValue) ? record->size : -1;
    if (oldSize > 0) memcpy(oldValue, record->value, static_cast<size_t>(oldSize));
    size_t room = static_cast<size_t>(record->size - LONG_NAME_HEADER);
    if (bodyLength + extLength > room) {
        room = bodyLength + extLength;
        auto* grown = static_cast<unsigned char*>(realloc(record->value, LONG_NAME_HEADER + room));
        if (!grown) {
            ReportLongName(w, PERR_NO_MEMORY, path, isDirectory);
            return true;
        }
        record->value = grown;
        record->size = static_cast<int32_t>(LONG_NAME_HEADER + room);
    }
    unsigned char* text = record->value + LONG_NAME_HEADER;
    size_t headerLength = text[-2] | static_cast<size_t>(text[-1]) << 8;
    if (bodyLength + extLength > headerLength) {
        text[-2] = static_cast<unsigned char>((bodyLength + extLength) & 0xFF);
        text[-1] = static_cast<unsigned char>((bodyLength + extLength) >> 8);
    }
    memset(text, 0, room);
    memcpy(text, workBody, bodyLength);
    memcpy(text + bodyLength, workExt, extLength);

    int result = 0;
    if (!o.checkOnly) {
        result = WriteEntryEa(w.run.journal, record, oldValue, oldSize, path, LONG_NAME_ATTR, isDirectory, inode);
        w.eaWriteTried = true;
    }
    ReportLongName(w, result, path, isDirectory);
    return true;
}

// Renames the entry to the working name, with the bytes a name must not
// hold turned into '!'.
static void ReplaceRealName(EntryWork& w, const char* path, bool isDirectory, uint64_t inode)
{
    char* workBody = w.workBody;
    char* workExt = w.workExt;
    char* newName = w.longName;
    char* newPath = w.longPath;
    FixHpfsName(workBody);
    FixHpfsName(workExt);
    // A long name of "", "." or ".." names no entry of its own: such a
    // rename could only fail or act on the directory itself.
    snprintf(newName, sizeof w.longName, "%s%s", workBody, workExt);
    bool usable = strcmp(newName, "") != 0 && strcmp(newName, ".") != 0 && strcmp(newName, "..") != 0;
    int result = !usable ? PERR_INVALID
                 : MakePath(newPath, PATH_BUF, w.dir, workBody, workExt) != 0 ? PERR_NAME_TOO_LONG
                                                                              : 0;
    // A check run refuses a name another entry holds, as a real run would.
    bool checkOnly = w.run.options.checkOnly;
    if (result == 0 && checkOnly && NameHeldBySibling(w.walker, newName)) result = PERR_EXISTS;
    if (result == 0 && !checkOnly) {
        // An equal name is renamed too: the move onto itself succeeds.
        result = RenameEntry(w.run.journal, path, newPath, isDirectory, inode);
        w.moveTried = true;
        if (result == 0 && isDirectory) NoteEntryRenamed(w.walker, newName);
    }
    if (result == 0) NoteRenameForLinks(w, path, newName);
    ReportRealNameResult(w, result, ChangeKind::FromLongName, path, w.body, w.ext, isDirectory, workBody, workExt);
}

// Whether a value read is a long name: typed as text, with a header whose
// length does not run past the bytes that follow it.
static bool IsLongNameValue(const EaRecord& record)
{
    if (record.size <= LONG_NAME_HEADER || !record.value) return false;
    const unsigned char* header = record.value;
    size_t length = header[2] | static_cast<size_t>(header[3]) << 8;
    return header[0] == TEXT_TYPE_LOW && header[1] == TEXT_TYPE_HIGH &&
           length <= static_cast<size_t>(record.size - LONG_NAME_HEADER);
}

void ProcessLongName(EntryWork& w, const char* path, bool isDirectory, uint64_t inode)
{
    EaRecord record;
    if (ReadEa(&record, path, LONG_NAME_ATTR) != 0 || !IsLongNameValue(record)) {
        FreeEa(&record);
        return;
    }
    const unsigned char* text = record.value + LONG_NAME_HEADER;
    size_t room = static_cast<size_t>(record.size - LONG_NAME_HEADER);
    const void* zero = memchr(text, 0, room);
    size_t length = zero ? static_cast<size_t>(static_cast<const unsigned char*>(zero) - text) : room;
    // A long name longer than any real name is left alone: it could be
    // neither written back whole nor used as a name.
    if (SplitLongName(w, text, length) != 0) {
        FreeEa(&record);
        return;
    }
    memcpy(w.workBody, w.longBody, sizeof w.workBody);
    memcpy(w.workExt, w.longExt, sizeof w.workExt);

    bool accepted = false;
    LongNameMode mode = w.run.target.longNameMode;
    if (ConvertsLongName(mode)) accepted = ConvertLongName(w, &record, path, isDirectory, inode);
    if (RenamesFromLongName(mode)) {
        // Without an accepted conversion the long name as read is used.
        if (!accepted) {
            memcpy(w.workBody, w.longBody, sizeof w.workBody);
            memcpy(w.workExt, w.longExt, sizeof w.workExt);
        }
        ReplaceRealName(w, path, isDirectory, inode);
    }
    FreeEa(&record);
}
