// The text form of the rename journal: one record per line, fields
// separated by one space, every name and value escaped so that any byte
// round-trips.  The records, in the order a run writes them:
//
//   zarn-journal 1 pid PID          first line of every journal
//   dir PATH                        the directory of the records after it
//   mv SEQ KIND FROM TO             about to rename FROM to TO
//   mv2 SEQ KIND FROM TEMP TO       about to rename FROM to TO through TEMP
//   ea SEQ KIND NAME ATTR OLD NEW   about to write attribute ATTR of NAME
//   ok SEQ                          the step SEQ is done
//   fail SEQ                        the step SEQ failed and changed nothing
//   end                             nothing of this journal is unfinished
//
// KIND is f for a file, d for a directory.  A step without ok or fail was
// cut short: recovery looks at the file system to see how far it got.
#pragma once

#include <cstddef>
#include <cstdint>

enum JournalKind {
    JOURNAL_HEADER,
    JOURNAL_DIR,
    JOURNAL_MOVE,
    JOURNAL_MOVE2,
    JOURNAL_EA,
    JOURNAL_OK,
    JOURNAL_FAIL,
    JOURNAL_END,
};

// One parsed line.  The fields point into the line, unescaped in place and
// each ending in a zero byte; length counts the bytes before it (a value
// may hold zero bytes of its own).
struct JournalLine {
    int kind;
    uint64_t seq;
    bool isDirectory;
    int fieldCount;
    char* field[4];
    size_t length[4];
};

// The most bytes EscapeField writes for size bytes of text.
constexpr size_t EscapedSize(size_t size) { return 4 * size; }

// Writes the escaped form of size bytes of text to out: a byte from '!' to
// '~' other than '\' stands for itself, any other byte is written as \xHH.
// Returns the number of bytes written (no terminator).
size_t EscapeField(const unsigned char* text, size_t size, char* out);

// Parses the line of length bytes (without its line feed), changing it in
// place.  Returns 0, or -1 when it is no journal record.
int ParseJournalLine(char* line, size_t length, JournalLine* out);
