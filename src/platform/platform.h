// Operating-system services of zarn, one table of function pointers per
// service family.  Each table has one global pointer that points at the real
// table of the system zarn was built for; a test points it at a fake and back
// again.  Code above this layer calls only the free wrappers declared here.
//
// Every function returns 0 (or a count) on success and a negative error kind
// on failure.  The error kinds are negated errno values, so that the texts of
// the report lines come from one place: PlatformErrorText.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---- Limits ------------------------------------------------------------

// Longest path, in bytes, with its terminator.
constexpr int PATH_BUF = 4096;
// Longest single name (one directory entry), without terminator.
constexpr int NAME_MAX_LEN = 255;
// A buffer that holds one name and its terminator.
constexpr int NAME_BUF = NAME_MAX_LEN + 1;

// ---- Error kinds -------------------------------------------------------

constexpr int PERR_NOT_FOUND = -2;       // ENOENT
constexpr int PERR_NO_MEMORY = -12;      // ENOMEM
constexpr int PERR_ACCESS = -13;         // EACCES
constexpr int PERR_EXISTS = -17;         // EEXIST
constexpr int PERR_NOT_DIR = -20;        // ENOTDIR
constexpr int PERR_IS_DIR = -21;         // EISDIR
constexpr int PERR_INVALID = -22;        // EINVAL
constexpr int PERR_NAME_TOO_LONG = -36;  // ENAMETOOLONG
constexpr int PERR_NO_DATA = -61;        // ENODATA
constexpr int PERR_BUSY = -11;           // EAGAIN: held by another process
constexpr int PERR_NO_SPACE = -28;       // ENOSPC
// Kinds of zarn's own, beyond every errno value.
constexpr int PERR_NOT_REGULAR = -4200;  // a FIFO, device or socket where a file was wanted
constexpr int PERR_TOO_LARGE = -4201;    // larger than any journal zarn writes

// Text of an error kind for report lines: "No such file or directory",
// "Permission denied", "File name too long", "Invalid argument",
// "Not enough memory", "not a regular file", "too large to be a zarn
// journal", or the system's own text for any other kind.
// The returned string is static.
const char* PlatformErrorText(int err);

// ---- Current directory ---------------------------------------------------

struct CurDirOps {
    // Writes the absolute current directory into buf ("/home/ann").
    int (*QueryCurrentDir)(char* buf, int size);
    // Writes the absolute path of the existing directory dir, as the system
    // spells it (symbolic links resolved, no trailing separator but a
    // root's).  PERR_NOT_DIR when dir exists but is no directory.
    int (*ResolveDir)(const char* dir, char* out, int size);
    // 1 when path itself is a symbolic link (a trailing '/' ignored), 0 when
    // it is anything else or does not exist.
    int (*IsSymlink)(const char* path);
};
extern const CurDirOps* curDirOps;
extern const CurDirOps linuxCurDirOps;

int QueryCurrentDir(char* buf, int size);
int ResolveDir(const char* dir, char* out, int size);
int IsSymlink(const char* path);

// ---- Directory listing ---------------------------------------------------

// Attribute bits of an entry.
constexpr unsigned FILE_READONLY = 0x01;
constexpr unsigned FILE_HIDDEN = 0x02;
constexpr unsigned FILE_SYSTEM = 0x04;
constexpr unsigned FILE_DIRECTORY = 0x10;
constexpr unsigned FILE_ARCHIVED = 0x20;
// A symbolic link (never a directory, whatever it points to).  Selection
// never asks for it: the walk notes links to tell those a run breaks.
constexpr unsigned FILE_LINK = 0x40;

struct DirEntry {
    char name[NAME_BUF];
    int64_t size;
    int64_t modTime;   // seconds since 1970-01-01 00:00 UTC
    unsigned attr;     // FILE_* bits
    uint64_t inode;    // what tells the entry from another after a rename; 0 unknown
};

// An open listing; its handle is owned by the listing functions.
struct DirSearch {
    void* handle;
};

struct DirListOps {
    // Opens the listing of directory dir.  "." and ".." are never listed.
    int (*Open)(const char* dir, DirSearch* search);
    // Fills entry with the next entry: 0, 1 at the end, negative on failure.
    int (*Next)(DirSearch* search, DirEntry* entry);
    int (*Close)(DirSearch* search);
    // Writes an identifier of the device that holds the directory being
    // listed: directories on one device share one file system.
    int (*Device)(DirSearch* search, uint64_t* device);
};
extern const DirListOps* dirListOps;
extern const DirListOps linuxDirListOps;

// Whether listings fill in only the kind of each entry: the name and the
// bits FILE_DIRECTORY, FILE_HIDDEN and FILE_SYSTEM, with size and modTime 0
// and FILE_READONLY never set.  Off by default.  The system can then list
// without looking at every entry's inode, which makes reading a large tree
// several times faster; a run that selects by the read-only bit needs it off.
bool DirListKindOnly();
void SetDirListKindOnly(bool on);

int DirOpen(const char* dir, DirSearch* search);
int DirNext(DirSearch* search, DirEntry* entry);
int DirClose(DirSearch* search);
int DirDevice(DirSearch* search, uint64_t* device);

// ---- File-system name ----------------------------------------------------

struct FsNameOps {
    // Writes the name of the file system that holds path ("FAT", "CDFS",
    // "ext4", ...) into buf, cut to size - 1 bytes.
    int (*Name)(const char* path, char* buf, int size);
    // Writes into buf a short token of plain ASCII letters, digits and ':'
    // that tells the file system holding directory path from every other
    // one: its UUID where it keeps one ("uuid:..."), else the identifier
    // statfs gives ("fsid:..."), else, for FUSE, its mount's type and
    // source ("src:...", which two media at one device node share), else
    // the device number ("dev:...", which a new mount may change).  0, or
    // negative when path cannot be looked at.  A table without it knows no
    // media.
    int (*Medium)(const char* path, char* buf, int size) = nullptr;
};
extern const FsNameOps* fsNameOps;
extern const FsNameOps linuxFsNameOps;

int QueryFsName(const char* path, char* buf, int size);
int QueryMedium(const char* path, char* buf, int size);

// ---- Move (rename in place) ------------------------------------------------

struct MoveOps {
    // Renames the entry from to the path to, in the same directory, in one
    // atomic step that never replaces another entry: PERR_EXISTS when to
    // names an existing entry, also the entry itself on a file system that
    // ignores case.  A move onto exactly the same path succeeds and changes
    // nothing.
    int (*Move)(const char* from, const char* to);
    // Whether to, another spelling of from's name in the same directory (the
    // caller asks only about names that differ in letter case), may be the
    // entry from itself: 1 when both name one entry (same device and inode),
    // or when to exists on a file system whose inode numbers differ between
    // spellings of one name (FUSE); 0 when to names another entry or
    // nothing; negative when from cannot be looked at.  A table without it
    // knows no aliases.
    int (*Alias)(const char* from, const char* to) = nullptr;
    // Writes into inode the number that tells the entry path (not followed
    // if a link) from every other of its file system, as the listing gives
    // it, or 0 where the file system keeps none across a rename; into born
    // the time it was made, in nanoseconds since 1970, or -1 where the
    // file system keeps none.  A number is reused once its entry is
    // removed: the time tells a newer entry from the one renamed.
    int (*Identity)(const char* path, uint64_t* inode, int64_t* born) = nullptr;
};
extern const MoveOps* moveOps;
extern const MoveOps linuxMoveOps;

int MovePath(const char* from, const char* to);
int MoveAlias(const char* from, const char* to);
int EntryIdentity(const char* path, uint64_t* inode, int64_t* born);

// ---- Symbolic links --------------------------------------------------------

// What a run needs of symbolic links to tell those its renames break and to
// point them at the new names.  No function follows a link in the last
// component of its path but Resolves, which asks where it leads.
struct LinkOps {
    // Writes the target text of the link path into buf (no terminator) and
    // returns its length; PERR_INVALID when path is no symbolic link,
    // PERR_NAME_TOO_LONG when the text does not fit size bytes.
    int (*Read)(const char* path, char* buf, int size);
    // 1 when the link path leads to an existing entry, 0 when it leads
    // nowhere (a missing name, a loop, a file where a folder was wanted);
    // negative when that cannot be told.
    int (*Resolves)(const char* path);
    // Makes a new symbolic link path holding target; PERR_EXISTS when the
    // name is taken, which is never replaced.
    int (*Make)(const char* target, const char* path);
    // Swaps the two entries a and b of one directory in one atomic step,
    // replacing neither; a file system that offers no such swap refuses it
    // (PERR_INVALID) and nothing changes.
    int (*Exchange)(const char* a, const char* b);
    // Removes path, which must be a symbolic link (PERR_INVALID for
    // anything else, left as it is).
    int (*Remove)(const char* path);
};
extern const LinkOps* linkOps;
extern const LinkOps linuxLinkOps;

int ReadLinkText(const char* path, char* buf, int size);
int LinkResolves(const char* path);
int MakeLink(const char* target, const char* path);
int ExchangeEntries(const char* a, const char* b);
int RemoveLink(const char* path);

// ---- Journal files -----------------------------------------------------------

// The files of the rename journal.  A handle is a small non-negative int.
struct JournalFileOps {
    // Writes the directory that keeps the journals, ending in '/': zarn/
    // below $XDG_STATE_HOME when that holds an absolute path, else
    // .local/state/zarn/ below $HOME.  With make, the missing directories
    // below that base are made (mode 0700), never the base itself; without
    // it nothing is made, for the readers.  On failure buf
    // holds the directory that could not be used, for the warning, or is
    // empty when neither variable is usable (PERR_NOT_FOUND).
    int (*Dir)(char* buf, int size, bool make);
    // Creates the file path (mode 0600), which must not exist yet
    // (PERR_EXISTS), for appending; the handle holds it against other runs.
    int (*Create)(const char* path, int* handle);
    // Opens an existing journal of the journal directory for appending, to
    // finish what its run left; PERR_BUSY when a running process holds it.
    // What a killed writer left after its last whole record (zero bytes,
    // the start of a record) is cut away first.  A symbolic link is not
    // followed, and anything but a regular file is refused
    // (PERR_NOT_REGULAR) without waiting for it (a FIFO).
    int (*OpenAppend)(const char* path, int* handle);
    // Opens a file for reading only: no lock, nothing about it changed.
    // A directory is refused with PERR_IS_DIR, anything else that is not a
    // regular file with PERR_NOT_REGULAR, without waiting for it.
    int (*OpenRead)(const char* path, int* handle);
    // 1 when a running process holds the file open for writing, else 0.
    // It asks by taking a shared lock and letting it go at once: only for
    // files of the journal directory, never for a file the user names
    // elsewhere, which is only read.
    int (*InUse)(int handle);
    // Appends size bytes in one piece: a process killed at any instant
    // leaves all of them in the file or none (or the start of them with
    // zero bytes after, which a reader takes for the end).  PERR_NO_SPACE
    // when the disk is full.
    int (*Append)(int handle, const void* data, size_t size);
    // Reads up to size bytes at offset; returns the count (0 at the end).
    long (*ReadAt)(int handle, int64_t offset, void* buf, size_t size);
    // The file's size in bytes.
    int (*Size)(int handle, int64_t* size);
    int (*Close)(int handle);
    int (*Remove)(const char* path);
    // A number that tells this process from every other one running now,
    // which journal and temporary names carry.
    long (*RunId)();
    // Writes the time now, UTC, as ISO 8601 to the nanosecond
    // ("2026-12-16T21:45:08.123456789Z").
    int (*Now)(char* buf, int size);
    // 1 when a process with run id id is running, 0 when none is.
    int (*RunAlive)(long id);
    // Returns once the clock that file systems stamp new entries with has
    // passed ns (nanoseconds since 1970), waiting a tenth of a second at
    // most: an entry made after that is stamped after ns.
    void (*WaitPast)(int64_t ns);
    // Writes the time seconds after 1970 as local time with the zone's
    // offset and name ("2026-12-18 06:01:02 +0100 CET"), as TZ sets it.
    // Returns 0, or a negative error kind.
    int (*LocalTime)(int64_t seconds, char* buf, int size);
};
extern const JournalFileOps* journalFileOps;
extern const JournalFileOps linuxJournalFileOps;

int JournalDir(char* buf, int size, bool make = false);
int JournalFileCreate(const char* path, int* handle);
int JournalFileOpenAppend(const char* path, int* handle);
int JournalFileOpenRead(const char* path, int* handle);
int JournalFileInUse(int handle);
int JournalFileAppend(int handle, const void* data, size_t size);
long JournalFileReadAt(int handle, int64_t offset, void* buf, size_t size);
int JournalFileSize(int handle, int64_t* size);
int JournalFileClose(int handle);
int JournalFileRemove(const char* path);
long JournalRunId();
int JournalNow(char* buf, int size);
int JournalRunAlive(long id);
void JournalWaitPast(int64_t ns);
int JournalLocalTime(int64_t seconds, char* buf, int size);

// ---- Extended attributes ---------------------------------------------------

// One attribute value as read.  value is owned and released by FreeEa.
struct EaRecord {
    uint32_t flags;
    int32_t size;             // 0 when the entry has no such attribute
    unsigned char* value;
    int origin;               // where it was read from; WriteEa writes back there
};

struct EaOps {
    // Clears record, then reads the attribute name of path into it.  0 also
    // when the attribute is absent (size 0); negative on any other failure.
    int (*Read)(EaRecord* record, const char* path, const char* name);
    // Makes record the attribute name of path, replacing its old value.
    int (*Write)(const EaRecord* record, const char* path, const char* name);
};
extern const EaOps* eaOps;
extern const EaOps linuxEaOps;

int ReadEa(EaRecord* record, const char* path, const char* name);
int WriteEa(const EaRecord* record, const char* path, const char* name);
void FreeEa(EaRecord* record);

// ---- National-language data ------------------------------------------------

// Letter cases of a character.
constexpr int NLS_NO_CASE = 0;
constexpr int NLS_UPPER = 1;
constexpr int NLS_LOWER = 2;

// The most bytes a character of a name can take in a locale zarn reads as
// multibyte (UTF-8, GB18030, EUC-JP, EUC-TW).
constexpr int NLS_CHAR_MAX = 4;

// One character as the locale reads it.  A case change that would alter the
// character's length in bytes is not offered: other then holds the
// character itself, so that a name keeps its length.
struct NlsChar {
    int len;                             // bytes the character takes
    uint32_t code;                       // its code point
    int kind;                            // NLS_NO_CASE, NLS_UPPER or NLS_LOWER
    unsigned char other[NLS_CHAR_MAX];   // the other-case form, len bytes
};

// How the characters of a name are told apart in the locale.
constexpr int NLS_BYTES = 0;       // a byte, or a lead byte and the byte after it
constexpr int NLS_UTF8 = 1;        // a UTF-8 sequence of one to four bytes
constexpr int NLS_MULTIBYTE = 2;   // only the locale's decoder knows (CharLength)

struct NlsOps {
    // Writes up to six (low, high) lead-byte pairs into ranges, ending early
    // with a pair of zeros.  A single-byte code page gives no pairs.
    int (*LeadByteRanges)(unsigned char ranges[12]);
    // Maps every byte of the 256-byte table to its upper-case form in place.
    int (*MapCase)(unsigned char table[256]);
    // How names are read: NLS_UTF8; NLS_BYTES for a single-byte or
    // double-byte code page (its lead bytes given by LeadByteRanges); or
    // NLS_MULTIBYTE for any other code page whose characters take up to
    // NLS_CHAR_MAX bytes (GB18030, EUC-JP), stepped over by CharLength.
    int (*Coding)();
    // Reads the character that begins at s and takes at most max bytes (1
    // to NLS_CHAR_MAX) into ch: its length, code point, letter case and
    // other-case form.  0, or a negative value when the bytes begin no
    // valid character.
    int (*ReadChar)(const char* s, int max, NlsChar* ch);
    // Length in bytes (1 to avail) of the character that begins at s and
    // takes at most avail bytes (1 to NLS_CHAR_MAX), or a negative value
    // when the bytes begin no valid character or are cut short.
    int (*CharLength)(const char* s, int avail);
};
extern const NlsOps* nlsOps;
extern const NlsOps linuxNlsOps;

int QueryLeadByteRanges(unsigned char ranges[12]);
int MapCaseTable(unsigned char table[256]);
int QueryNameCoding();
int ReadNlsChar(const char* s, int max, NlsChar* ch);
int QueryCharLength(const char* s, int avail);

// ---- Pipe to a command -----------------------------------------------------

struct PipeOps {
    // Starts command as the command interpreter would, with its standard
    // input reading from a pipe, and sets *pipe to the writing end; a
    // negative error kind (*pipe null) when the command cannot be started:
    // not found, not executable, or no pipe or process to be had.
    int (*OpenWrite)(const char* command, FILE** pipe);
    // Closes the pipe and waits for the command; its status is returned.
    int (*Close)(FILE* pipe);
};
extern const PipeOps* pipeOps;
extern const PipeOps linuxPipeOps;

int PipeOpenWrite(const char* command, FILE** pipe);
int PipeClose(FILE* pipe);

// ---- Memory blocks -----------------------------------------------------------

// A tree of a million entries fills some sixty megabytes.  Taken page by
// page, every 4 KiB page costs the system a fault, which under a hypervisor
// can cost more than listing the directory that fills it; so the arena
// takes its large blocks from here, mapped in one piece.  A large block is
// backed by large pages where the system has them and is present at once;
// a large page is present whole, however little of it is used, so the
// first blocks of a tree are ordinary pages that the arena makes present
// a slice at a time (PrepareMemoryBlock) as it fills them.
constexpr size_t MEMORY_BLOCK_SIZE = size_t{2} << 20;

struct MemoryOps {
    // Returns a zeroed block of size bytes (a multiple of MEMORY_BLOCK_SIZE),
    // or null when there is no memory: with large, backed by large pages
    // and present; otherwise of ordinary pages, none present yet.
    void* (*Map)(size_t size, bool large);
    // Gives back a block that Map returned, with the size asked for.
    void (*Unmap)(void* block, size_t size);
    // Makes size bytes from at, inside a block of ordinary pages, present in
    // one call instead of a fault per page.  Only a hint.
    void (*Prepare)(void* at, size_t size);
};
extern const MemoryOps* memoryOps;
extern const MemoryOps linuxMemoryOps;

void* MapMemoryBlock(size_t size, bool large);
void PrepareMemoryBlock(void* at, size_t size);
void UnmapMemoryBlock(void* block, size_t size);

// ---- Unicode character data --------------------------------------------------

// Unicode's character properties and case mappings, from ICU's common
// library of the version zarn was built against.  It is loaded when a
// character beyond ASCII first needs it, not with the program: loading it
// (with its data and the shared C++ runtime it needs) doubles what a run
// on a few ASCII names costs.  Apart from Open, each entry is the ICU C
// function it is named after (u_hasBinaryProperty, u_strToUpper,
// u_strToLower, u_foldCase, ucasemap_open, ucasemap_toTitle), its types
// spelt without ICU's headers: a UChar32 is an int32_t, a UChar a
// char16_t, a UProperty and a UErrorCode an int, a UCaseMap* a void*.
// They may be called only once Open has succeeded.
struct UnicodeOps {
    // Loads the library, once per process however many threads ask: 0, or
    // negative with the loader's reason in why (cut to size - 1 bytes).
    int (*Open)(char* why, int size);
    bool (*HasBinaryProperty)(int32_t c, int property);
    int32_t (*StrToUpper)(char16_t* dest, int32_t capacity, const char16_t* src, int32_t length,
                          const char* locale, int* status);
    int32_t (*StrToLower)(char16_t* dest, int32_t capacity, const char16_t* src, int32_t length,
                          const char* locale, int* status);
    int32_t (*FoldCase)(int32_t c, uint32_t options);
    void* (*CaseMapOpen)(const char* locale, uint32_t options, int* status);
    int32_t (*CaseMapToTitle)(void* caseMap, char16_t* dest, int32_t capacity, const char16_t* src,
                              int32_t length, int* status);
};
extern const UnicodeOps* unicodeOps;
extern const UnicodeOps linuxUnicodeOps;

int UnicodeOpen(char* why, int size);
bool UnicodeHasBinaryProperty(int32_t c, int property);
int32_t UnicodeStrToUpper(char16_t* dest, int32_t capacity, const char16_t* src, int32_t length, const char* locale,
                          int* status);
int32_t UnicodeStrToLower(char16_t* dest, int32_t capacity, const char16_t* src, int32_t length, const char* locale,
                          int* status);
int32_t UnicodeFoldCase(int32_t c, uint32_t options);
void* UnicodeCaseMapOpen(const char* locale, uint32_t options, int* status);
int32_t UnicodeCaseMapToTitle(void* caseMap, char16_t* dest, int32_t capacity, const char16_t* src, int32_t length,
                              int* status);

// ---- Standard streams ------------------------------------------------------

// Standard input, for a list of names piped in, and what the standard
// streams are connected to, for the progress line.
constexpr int STREAM_OUT = 1;
constexpr int STREAM_ERR = 2;

struct StdStreamOps {
    // Sets *file to standard input, opened for reading; PERR_INVALID when
    // the process was started without one.  What it returns is given back
    // through CloseInput, never closed otherwise.
    int (*OpenInput)(FILE** file);
    int (*CloseInput)(FILE* file);
    // 1 when stream (STREAM_OUT or STREAM_ERR) is a terminal, else 0.
    int (*IsTerminal)(int stream);
    // The columns of the terminal on stream, or 0 when not known.
    int (*Columns)(int stream);
};
extern const StdStreamOps* stdStreamOps;
extern const StdStreamOps linuxStdStreamOps;

int OpenStdInput(FILE** file);
int CloseStdInput(FILE* file);
int StreamIsTerminal(int stream);
int TerminalColumns(int stream);

// ---- Asking the user -------------------------------------------------------

constexpr int PERR_INTERRUPTED = -4;     // EINTR: a stop arrived while waiting

// The terminal a run asks its question on: /dev/tty, whatever standard
// input and output are.
struct AskOps {
    // Opens the process's terminal for reading and writing into *fd; an
    // error kind when the process has none (no controlling terminal).
    int (*Open)(int* fd);
    // The rows the terminal shows, or 0 when it does not say.
    int (*Rows)(int fd);
    // Writes len bytes of text to the terminal.
    int (*Write)(int fd, const char* text, size_t len);
    // Reads one line the user types, without its line feed, into buf (cut
    // to size - 1 bytes): its length, -1 at the end of input, or
    // PERR_INTERRUPTED as soon as stopped() returns true while it waits.
    int (*ReadLine)(int fd, char* buf, int size, bool (*stopped)());
    int (*Close)(int fd);
};
extern const AskOps* askOps;
extern const AskOps linuxAskOps;

int AskOpen(int* fd);
int AskRows(int fd);
int AskWrite(int fd, const char* text, size_t len);
int AskReadLine(int fd, char* buf, int size, bool (*stopped)());
int AskClose(int fd);

// The file a plan is edited in and the editor that edits it.
struct EditOps {
    // Makes a new file (O_EXCL, mode 0600) in $TMPDIR, else /tmp, named
    // after prefix, holding the len bytes of text; its path goes into path
    // (size bytes).  An error kind when it cannot be made or written, and
    // then no file is left.
    int (*Create)(const char* prefix, const char* text, size_t len, char* path, int size);
    // Reads the whole file path into *text, a block of *len bytes and a
    // zero byte that the caller frees with free().
    int (*Read)(const char* path, char** text, size_t* len);
    int (*Remove)(const char* path);
    // Runs the editor command (a shell command line, which may hold
    // arguments) on file through the shell, as sh -c 'COMMAND "$@"' COMMAND
    // FILE, so that the file's name is never read as shell text; and waits
    // for it.  Its exit status (128 plus the number of a signal that
    // ended it), or an error kind when it cannot be started.
    int (*RunEditor)(const char* command, const char* file);
};
extern const EditOps* editOps;
extern const EditOps linuxEditOps;

int EditFileCreate(const char* prefix, const char* text, size_t len, char* path, int size);
int EditFileRead(const char* path, char** text, size_t* len);
int EditFileRemove(const char* path);
int RunEditor(const char* command, const char* file);

// Points every family back at the real tables and makes listings complete
// again.
void ResetPlatform();

// ---- Characters on a terminal ----------------------------------------------

// What the report needs to know of the locale's characters: which bytes a
// terminal reads as one character and how many columns that takes.
struct TextOps {
    // 1 when the locale's character set is UTF-8, else 0.
    int (*IsUtf8)();
    // Decodes the character at the start of the len bytes at s into *code.
    // Returns its length in bytes, or -1 when the bytes begin no valid or no
    // complete character.
    int (*Decode)(const char* s, size_t len, uint32_t* code);
    // The columns code takes on a terminal (0, 1 or 2), or -1 when that is
    // not known.
    int (*Width)(uint32_t code);
    // 1 when the locale calls code a printable character, else 0 (controls,
    // separators of lines and paragraphs, code points it does not know).
    int (*IsPrintable)(uint32_t code);
};
extern const TextOps* textOps;
extern const TextOps linuxTextOps;

int TextIsUtf8();
int DecodeChar(const char* s, size_t len, uint32_t* code);
int CharWidth(uint32_t code);
int CharPrintable(uint32_t code);

// ---- Stop signals and output errors ------------------------------------------

constexpr int PERR_BROKEN_PIPE = -32;    // EPIPE

struct SignalOps {
    // Calls handler with the signal's number when an interrupt, terminate
    // or hangup signal arrives; a signal the process was started ignoring
    // stays ignored.  A second such signal ends the process at once, as if
    // none were caught.  The handler runs as a signal handler: it may only
    // set a flag.
    int (*CatchStop)(void (*handler)(int));
};
extern const SignalOps* signalOps;
extern const SignalOps linuxSignalOps;

int CatchStopSignals(void (*handler)(int));

// How many CPUs this process may run on: those online that its affinity
// mask allows (taskset).  At least 1.
int UsableCpus();

// The error kind of the last standard-library call that failed, such as a
// write to standard output.
int LastErrorKind();

// Points the two families above back at the real tables.
void ResetTerminalOps();

// Points the asking and editing families back at the real tables.
void ResetAskOps();
