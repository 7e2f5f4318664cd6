// List files: one name per line, trimmed of white space, optionally between
// double quotes; or, with --null, names ended by a zero byte, taken as
// they are.  "-" is standard input.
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

// Reads the next entry of a list whose entries end at a zero byte into
// entry (LINE_KEPT + 1 bytes), as it is: no blank is trimmed and no quote
// removed, for names that hold any byte but a zero one.  Bytes beyond
// LINE_KEPT are dropped, and *overlong is set when there are any.  Returns
// false at the end of the file when no entry is left.
static bool ReadNulEntry(FILE* file, char* entry, bool* overlong)
{
    size_t len = 0;
    bool any = false;
    *overlong = false;
    int c;
    while ((c = getc(file)) != EOF) {
        any = true;
        if (c == 0) break;
        if (len < LINE_KEPT)
            entry[len++] = static_cast<char>(c);
        else
            *overlong = true;
    }
    entry[len] = 0;
    return any;
}

// The error for a name that no path can hold, which ends the run before
// any target is walked: cut up, it would name other entries than the user's.
static RunError NameTooLong(const char* fileName, const char* unit, long number)
{
    // The list file's name is the user's: quoted like every name.
    char text[QUOTE_GROWTH * PATH_BUF + 64];
    size_t length = QuoteText(fileName, strnlen(fileName, PATH_BUF), text, QUOTE_GROWTH * PATH_BUF, nullptr);
    snprintf(text + length, sizeof text - length, ", %s %ld: name longer than %d bytes", unit, number,
             PATH_BUF - 1);
    return MakeError(6, text);
}

// Opens the list fileName, or standard input for "-" (*input is then set).
static int OpenList(const char* fileName, FILE** file, bool* input)
{
    *input = strcmp(fileName, "-") == 0;
    if (*input) return OpenStdInput(file);
    *file = fopen(fileName, "r");
    return *file ? 0 : LastErrorKind();
}

static void CloseList(FILE* file, bool input)
{
    if (input)
        CloseStdInput(file);
    else
        fclose(file);
}

RunError ReadNameList(NameList* list, const char* fileName, const ListReading& how)
{
    if (fileName[0] == 0) return MakeError(2, "List file name was not given!");
    // Standard input is read once: what a second "@-" would wait for on a
    // terminal, or find at the end of a pipe, is nothing.
    bool takesInput = strcmp(fileName, "-") == 0;
    if (takesInput && how.inputTaken && *how.inputTaken) return RunError();
    FILE* file;
    bool input;
    if (OpenList(fileName, &file, &input) != 0) return MakeNameError(2, fileName);
    if (input && how.inputTaken) *how.inputTaken = true;

    char line[LINE_KEPT + 1];
    long number = 0;
    bool overlong;
    while (how.nulEnded ? ReadNulEntry(file, line, &overlong) : ReadLine(file, line, &overlong)) {
        number++;
        const char* name = how.nulEnded ? line : NameOfLine(line);
        // An empty entry is skipped as a blank line is.
        if (!name || (how.nulEnded && !name[0] && !overlong)) continue;
        RunError error;
        if (overlong || strlen(name) > static_cast<size_t>(PATH_BUF - 1)) {
            error = NameTooLong(fileName, how.nulEnded ? "entry" : "line", number);
        } else {
            error = AddString(list, name);
        }
        if (error) {
            CloseList(file, input);
            return error;
        }
    }
    // A file that fails at its first read (a directory, on Linux) could not
    // be read at all: as good as not opened.  Later read errors end the
    // list quietly.
    bool unread = number == 0 && ferror(file);
    CloseList(file, input);
    if (unread) return MakeNameError(2, fileName);
    return RunError();
}

RunError ReadListFile(NameList* list, const char* fileName)
{
    return ReadNameList(list, fileName, ListReading());
}
