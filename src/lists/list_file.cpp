// List files: one name per line, trimmed of white space, optionally between
// double quotes.
#include "lists/list_file.h"

#include <cstdio>
#include <cstring>

#include "run/error_exit.h"

// A line is read into this many bytes with its line feed; a longer line
// comes in pieces, each taken as a line of its own.
constexpr int LINE_BUF = 1024;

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

NameList ReadListFile(NameList head, const char* fileName)
{
    if (fileName[0] == 0) ErrorExit(2, "List file name was not given!");
    FILE* file = fopen(fileName, "r");
    if (!file) ErrorExitName(2, fileName);

    char line[LINE_BUF];
    bool first = true;
    while (fgets(line, LINE_BUF, file)) {
        first = false;
        const char* name = NameOfLine(line);
        if (name) head = AddString(head, name);
    }
    // A file that fails at its first read (a directory, on Linux) could not
    // be read at all: as good as not opened.  Later read errors end the
    // list quietly.
    if (first && ferror(file)) {
        fclose(file);
        ErrorExitName(2, fileName);
    }
    fclose(file);
    return head;
}
