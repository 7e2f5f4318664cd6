// List files: one name per line, trimmed of white space, optionally between
// double quotes.
#include "lists/list_file.h"

#include <cstdio>
#include <cstring>

#include "run/error_exit.h"
#include "run/quote.h"
#include "platform/platform.h"

// A line is one name however long, but no name is longer than the longest
// path: a line is kept up to this many bytes after its leading blanks (a
// longest name between quotes), and anything beyond that is looked at only
// to tell trailing blanks from a name too long.
constexpr size_t LINE_KEPT = PATH_BUF + 1;

// Tab, line feed, vertical tab, form feed, carriage return and space; no
// byte above 127, whatever the locale says.
static bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Trims line in place and removes a pair of enclosing quotes.  Returns the
// name, or null for a blank line.
static char* NameOfLine(char* line)
{
    size_t len = strlen(line);
    while (len > 0 && IsBlank(line[len - 1])) len--;
    line[len] = 0;
    while (IsBlank(*line)) {
        line++;
        len--;
    }
    if (len == 0) return nullptr;
    // A quote at both ends encloses the name; a lone '"' is both ends.
    if (line[0] == '"' && line[len - 1] == '"') {
        if (len == 1) return line + 1;
        line[len - 1] = 0;
        line++;
    }
    return line;
}

// Reads the next line of file into line (LINE_KEPT + 1 bytes) without its
// leading blanks; a zero byte ends its text.  Bytes beyond LINE_KEPT are
// dropped, and *overlong is set when one of them is not a blank.  Returns
// false at the end of the file when no line is left.
static bool ReadLine(FILE* file, char* line, bool* overlong)
{
    size_t len = 0;
    bool leading = true;
    bool ended = false;
    bool any = false;
    *overlong = false;
    int c;
    while ((c = getc(file)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (ended || (leading && IsBlank(static_cast<char>(c)))) continue;
        leading = false;
        if (c == 0) {
            ended = true;
        } else if (len < LINE_KEPT) {
            line[len++] = static_cast<char>(c);
        } else if (!IsBlank(static_cast<char>(c))) {
            *overlong = true;
        }
    }
    line[len] = 0;
    return any;
}

// The error for a name that no path can hold, which ends the run before
// any target is walked: cut up, it would name other entries than the user's.
static RunError NameTooLong(const char* fileName, long lineNumber)
{
    // The list file's name is the user's: quoted like every name.
    char text[QUOTE_GROWTH * PATH_BUF + 64];
    size_t length = QuoteText(fileName, strnlen(fileName, PATH_BUF), text, QUOTE_GROWTH * PATH_BUF, nullptr);
    snprintf(text + length, sizeof text - length, ", line %ld: name longer than %d bytes", lineNumber,
             PATH_BUF - 1);
    return MakeError(6, text);
}

RunError ReadListFile(NameList* list, const char* fileName)
{
    if (fileName[0] == 0) return MakeError(2, "List file name was not given!");
    FILE* file = fopen(fileName, "r");
    if (!file) return MakeNameError(2, fileName);

    char line[LINE_KEPT + 1];
    long lineNumber = 0;
    bool overlong;
    while (ReadLine(file, line, &overlong)) {
        lineNumber++;
        const char* name = NameOfLine(line);
        if (!name) continue;
        RunError error;
        if (overlong || strlen(name) > static_cast<size_t>(PATH_BUF - 1)) {
            error = NameTooLong(fileName, lineNumber);
        } else {
            error = AddString(list, name);
        }
        if (error) {
            fclose(file);
            return error;
        }
    }
    // A file that fails at its first read (a directory, on Linux) could not
    // be read at all: as good as not opened.  Later read errors end the
    // list quietly.
    bool unread = lineNumber == 0 && ferror(file);
    fclose(file);
    if (unread) return MakeNameError(2, fileName);
    return RunError();
}
