// The text form of the rename journal: one record per line, fields
// separated by one space, every name and value escaped so that any byte
// round-trips.  The records, in the order a run writes them:
//
//   zarn-journal 4 pid PID time TIME version VERSION    first line
//   cwd PATH                        the run's working directory
//   cmd LINE                        the run's command line, words quoted
//   undo PATH                       this run reverts the journal PATH
//   redo PATH                       this run reverts PATH, itself an undo
//   dir PATH MEDIUM                 the directory of the records after it
//   mv SEQ KIND INODE FROM TO       about to rename FROM to TO
//   mv2 SEQ KIND INODE FROM TEMP TO about to rename FROM to TO through TEMP
//   ea SEQ KIND INODE NAME ATTR OLD NEW  about to write attribute ATTR of NAME
//   ln SEQ f INODE NAME TEMP OLD NEW     about to point the link NAME, which
//                                   holds OLD, at NEW: a link NEW made as
//                                   TEMP, swapped with NAME, then removed
//   ok SEQ                          the step SEQ is done
//   fail SEQ                        the step SEQ failed and changed nothing
//   recovered                       a later run left nothing of it open
//   stop SIGNAL                     a stop signal (SIGINT, SIGTERM, SIGHUP)
//                                   ended the run early; end follows
//   end                             the run ended, nothing of it open
//
// MEDIUM tells the file system that holds PATH (QueryMedium), or is - when
// it could not be told; KIND is f for a file, d for a directory; INODE the
// entry's inode number as its directory listing gave it, or - where the
// file system keeps none that lasts across a rename.  A step without ok or
// fail was cut short: recovery looks at the file system to see how far it
// got.  INODE of an ln record is the old link's, which the swap leaves
// under TEMP.  The journals of earlier releases are read too: version 3 has
// no redo, stop or ln record (an undo of an undo is an undo record there);
// version 2 no MEDIUM and no INODE of an ea record; version 1 (a header
// "zarn-journal 1 pid PID") no INODE at all, no cwd, cmd, undo or
// recovered records, and no "-" for an empty field.
//
// One writer (EncodeJournalLine) and one reader (ParseJournalLine), each
// the inverse of the other: a record encoded and parsed back is the same
// record.  The reader is strict, as journals can be named by the user:
// it refuses every line the writer never makes.
#pragma once

#include <cstddef>
#include <cstdint>

enum JournalKind {
    JOURNAL_HEADER,
    JOURNAL_CWD,
    JOURNAL_CMD,
    JOURNAL_UNDO,
    JOURNAL_DIR,
    JOURNAL_MOVE,
    JOURNAL_MOVE2,
    JOURNAL_EA,
    JOURNAL_OK,
    JOURNAL_FAIL,
    JOURNAL_RECOVERED,
    JOURNAL_END,
    JOURNAL_REDO,
    JOURNAL_STOP,
    JOURNAL_LINK,
};

// The format this release writes.
constexpr int JOURNAL_VERSION = 4;
// The beginning of every temporary name of a two-step rename.
constexpr char JOURNAL_TEMP_PREFIX[] = ".zarn-";
// The one attribute whose writes are journaled.
constexpr char JOURNAL_EA_NAME[] = ".LONGNAME";

// One record.  Parsed, the fields point into the line, unescaped in place
// and each ending in a zero byte; length counts the bytes before it (a
// value may hold zero bytes of its own).  To encode, the fields are read.
struct JournalLine {
    int kind;
    uint64_t seq;        // the step of mv, mv2, ea, ok, fail; the pid of a header
    bool isDirectory;
    uint64_t inode;      // of a step: 0 when not known; of a header, its version
    int fieldCount;
    const char* field[4];
    size_t length[4];
};

// Whether kind is one of the step records (mv, mv2, ea, ln).
constexpr bool IsJournalStep(int kind)
{
    return kind == JOURNAL_MOVE || kind == JOURNAL_MOVE2 || kind == JOURNAL_EA || kind == JOURNAL_LINK;
}

// How many of a step's first fields are names of its directory's entries:
// the entry's name of an ea record, the link's and the temporary one of an
// ln record, every field of the others.
constexpr int JournalNameFields(const JournalLine& line)
{
    return line.kind == JOURNAL_EA ? 1 : line.kind == JOURNAL_LINK ? 2 : line.fieldCount;
}

// The most bytes EscapeField writes for size bytes of text.
constexpr size_t EscapedSize(size_t size) { return 4 * size + 1; }

// Writes the escaped form of size bytes of text to out: a byte from '!' to
// '~' other than '\' stands for itself, and so does a printable character
// of valid UTF-8; any other byte is written as \xHH.  An empty field is a
// lone "-" (and a field of one "-" is escaped).  Returns the number of
// bytes written (no terminator).
size_t EscapeField(const unsigned char* text, size_t size, char* out);

// Reads back in place what EscapeField wrote, length bytes of it, and ends
// it with a zero byte.  Returns the length of the text, or -1 for what
// EscapeField never writes (a bad escape, a byte it always escapes).
long UnescapeField(char* field, size_t length);

// The most bytes EncodeJournalLine writes for line.
size_t EncodedSize(const JournalLine& line);

// Writes line as the writer's text of version 2, 3 or 4 (the current
// one), with its line feed, to out, which holds EncodedSize(line) bytes:
// an earlier run's journal of version 2 or 3 is written on in its own form.
// Returns the bytes written.
size_t EncodeJournalLine(const JournalLine& line, char* out, int version = JOURNAL_VERSION);

// Writes a step's record (mv, mv2, ea, ln) as EncodeJournalLine does but
// without its number, which *seqAt says where to put: EncodeJournalLine's
// text is the first *seqAt bytes, PutJournalNumber's, then the rest.  So
// the writer can make the record before it takes the lock that numbers it.
size_t EncodeStepWithoutNumber(const JournalLine& line, char* out, int version, size_t* seqAt);

// Writes a blank and the number n at o, as a record holds a number;
// returns the end.
char* PutJournalNumber(char* o, uint64_t n);

// Parses the line of length bytes (without its line feed) of a journal of
// the given version, changing it in place, the byte after it too (its line
// feed or terminator).  A header is read whatever the
// version.  Returns 0, or -1 when the writer of that version never makes
// such a line: an unknown record, a bad number or escape, a name that is
// not one single component (empty, ".", "..", or holding '/' or a zero
// byte), a directory or working directory that is not an absolute path
// without ".", ".." or empty components, a temporary name of another
// form, an attribute other than the journaled one, a stop by another
// signal than the three a run catches.
int ParseJournalLine(char* line, size_t length, int version, JournalLine* out);
