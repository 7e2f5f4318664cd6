// The program's name, the option variable and the command-line grammar.
#include "front/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "run/error_exit.h"
#include "front/long_options.h"
#include "run/settings.h"
#include "lists/list_file.h"
#include "paths/paths.h"

// The blocks that hold argument vectors with the option variable's words
// inserted, chained so that they and their words live until the end.
static void* mergedBlocks = nullptr;

static void CopyBounded(char* dst, const char* src, size_t size)
{
    size_t n = strlen(src);
    if (n >= size) n = size - 1;
    memcpy(dst, src, n);
    dst[n] = '\0';
}

void SetProgramName(const char* argv0)
{
    char* path = runState.invocationPath;
    CopyBounded(path, argv0 ? argv0 : "", sizeof runState.invocationPath);
    // The name part loses its first '.' and all after it, and so does the
    // whole path, whose tail the name part is.
    char* name = path + (GetNamePart(path) - path);
    char* dot = strchr(name, '.');
    if (dot) *dot = '\0';
    CopyBounded(runState.programName, name, sizeof runState.programName);
}

void ChooseOptionVariable(char* varName, int size)
{
    static const char fallback[] = "VURAVOD";
    size_t n = strlen(runState.programName);
    if (size > 0 && n + 4 <= static_cast<size_t>(size)) {
        for (size_t i = 0; i < n; i++) {
            char c = runState.programName[i];
            varName[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        }
        memcpy(varName + n, "OPT", 4);
        // A variable that exists with an empty value counts as found.
        if (getenv(varName)) return;
    }
    if (size > 0) CopyBounded(varName, fallback, static_cast<size_t>(size));
}

static bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

int SplitEnvWords(const char* value, void (*word)(const char* text, int length, void* context),
                  void* context)
{
    // No word is longer than the value it comes from.
    char* buf = static_cast<char*>(malloc(strlen(value) + 1));
    if (!buf) return -1;
    int count = 0;
    const char* p = value;
    for (;;) {
        while (IsSeparator(*p)) p++;
        if (!*p) break;
        int len = 0;
        bool quoted = false;
        while (*p && (quoted || !IsSeparator(*p))) {
            if (*p == '"') {
                quoted = !quoted;
                p++;
            } else if (*p == '\\') {
                int run = 0;
                while (p[run] == '\\') run++;
                if (p[run] != '"') {
                    // Backslashes not before a quote stand as they are.
                    memcpy(buf + len, p, static_cast<size_t>(run));
                    len += run;
                    p += run;
                    continue;
                }
                // Before a quote each pair gives one backslash; an odd one
                // out makes the quote an ordinary character.
                memset(buf + len, '\\', static_cast<size_t>(run / 2));
                len += run / 2;
                p += run;
                if (run % 2) {
                    buf[len++] = '"';
                    p++;
                }
            } else {
                buf[len++] = *p++;
            }
        }
        buf[len] = '\0';
        word(buf, len, context);
        count++;
    }
    free(buf);
    return count;
}

// Collects the words of the option variable into one block.
struct WordStore {
    char** words;
    char* text;
    int count;
};

static void CountWord(const char*, int, void* context) { ++*static_cast<int*>(context); }

static void StoreWord(const char* text, int length, void* context)
{
    WordStore* store = static_cast<WordStore*>(context);
    memcpy(store->text, text, static_cast<size_t>(length) + 1);
    store->words[store->count++] = store->text;
    store->text += length + 1;
}

void MergeEnvOptions(int* argc, char*** argv, const char* varName)
{
    if (*argc < 1) return;
    const char* value = getenv(varName);
    if (!value || !*value) return;
    int count = 0;
    if (SplitEnvWords(value, CountWord, &count) <= 0) return;
    // One block holds the link to the block of an earlier merge, the new
    // vector and the words.  Each word takes at least one character of the
    // value, so the value's length plus a terminator per word holds them.
    size_t slots = static_cast<size_t>(*argc) + static_cast<size_t>(count) + 1;
    size_t textSize = strlen(value) + static_cast<size_t>(count) + 1;
    void** block = static_cast<void**>(malloc(sizeof(void*) * (1 + slots) + textSize));
    if (!block) return;
    char** newArgv = reinterpret_cast<char**>(block + 1);
    WordStore store = {newArgv + 1, reinterpret_cast<char*>(newArgv + slots), 0};
    if (SplitEnvWords(value, StoreWord, &store) != count) {
        free(block);
        return;
    }
    newArgv[0] = (*argv)[0];
    for (int i = 1; i < *argc; i++) newArgv[count + i] = (*argv)[i];
    newArgv[*argc + count] = nullptr;
    block[0] = mergedBlocks;
    mergedBlocks = block;
    *argc += count;
    *argv = newArgv;
}

// Appends a name, or the names of a list file, to the list that is current.
static RunError AddName(bool excluding, const char* name)
{
    return AddString(excluding ? &settings.excludes : &settings.targets, name);
}

static RunError AddListFile(bool excluding, const char* fileName)
{
    return ReadListFile(excluding ? &settings.excludes : &settings.targets, fileName);
}

// The argument of an 'x' or '@' switch: the rest of the word, else the whole
// next word (then *index moves past it).  Null when there is none.
static const char* SwitchArgument(const char* rest, int* index, int argc, char** argv)
{
    if (*rest) return rest;
    if (*index + 1 >= argc) return nullptr;
    return argv[++*index];
}

// Reads the .LONGNAME mode letters after 'L'; returns where reading goes on.
static const char* ParseLongNameMode(const char* p)
{
    int mode = 2;
    for (;; p++) {
        if (*p == '+') {
            mode |= (mode & 4) ? 2 : 1;
        } else if (*p == '-') {
            mode &= ~2;
        } else if (*p == '!') {
            mode = 4;
        } else {
            break;
        }
    }
    settings.longNameMode = mode;
    return p;
}

// Reads the switch letters of a word that began with '-'.  Returns with
// *index at the last word used; sets *excluding as 'x' asks.  Returns no
// error, the help screen asked for (code 0), or the error of the word.
static RunError ParseSwitches(const char* p, int* index, int argc, char** argv, bool* excluding)
{
    while (*p) {
        char c = *p++;
        switch (c) {
        case '?':
        case 'h':
            settings.helpMode = (*p == '-') ? 6 : 7;
            return MakeError(0, nullptr);
        case 'a': settings.kinds = 3; break;
        case 'c': settings.checkOnly = 1; break;
        case 'd': settings.kinds = 2; break;
        case 'e': settings.extPart = 1; settings.partsChosen = 1; break;
        case 'f': settings.force = 1; break;
        case 'l': settings.toLower = 1; settings.toUpper = 0; break;
        case 'm':
            settings.toLower = 0;
            settings.toUpper = 0;
            if (*p == 'm') {
                p++;
                settings.moreMixed = 1;
            }
            break;
        case 'n': settings.bodyPart = 1; settings.partsChosen = 1; break;
        case 'p': settings.posixMatch = 1; break;
        case 'q': if (settings.quietLevel > 0) settings.quietLevel--; break;
        case 'r': settings.recursive = 1; break;
        case 'u': settings.toLower = 0; settings.toUpper = 1; break;
        case 'R': settings.attrExcluded |= FILE_READONLY; break;
        case 'H': settings.attrExcluded |= FILE_HIDDEN; break;
        case 'S': settings.attrExcluded |= FILE_SYSTEM; break;
        case 'D': settings.attrExcluded |= FILE_DIRECTORY; break;
        case 'A': settings.attrExcluded |= FILE_ARCHIVED; break;
        case 'L': p = ParseLongNameMode(p); break;
        case 'x': {
            *excluding = true;
            bool escaped = (*p == '@');
            if (escaped) p++;
            const char* name = SwitchArgument(p, index, argc, argv);
            if (!name) return MakeError(1, "x: Missing argument!");
            if (!escaped && name[0] == '@') return AddListFile(true, name + 1);
            return AddName(true, name);
        }
        case '@': {
            // A next word beginning with ':' is not taken as the name.
            const char* name = p;
            if (!*name) {
                name = (*index + 1 < argc && argv[*index + 1][0] != ':') ? argv[++*index] : nullptr;
            }
            if (!name) return MakeError(1, "t: Missing argument!");
            return AddName(false, name);
        }
        default:
            return MakeNameError(1, p - 1);
        }
    }
    return RunError();
}

static bool AttributeBit(char c, int32_t* bit)
{
    switch (c) {
    case 'R': *bit = FILE_READONLY; return true;
    case 'H': *bit = FILE_HIDDEN; return true;
    case 'S': *bit = FILE_SYSTEM; return true;
    case 'D': *bit = FILE_DIRECTORY; return true;
    case 'A': *bit = FILE_ARCHIVED; return true;
    default: return false;
    }
}

RunError ParseOptions(int argc, char** argv)
{
    bool excluding = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; i++) {
        const char* word = argv[i];
        RunError error;
        if (optionsEnded) {
            // After "--" a word is a name, as after "-@".
            error = AddName(false, word);
            if (error) return error;
            continue;
        }
        switch (word[0]) {
        case '-':
            excluding = false;
            switch (ParseLongOption(word, &error)) {
            case LONG_ENDS_RUN: return error;
            case LONG_VERSION: return RunError();
            case LONG_END_OF_OPTIONS: optionsEnded = true; continue;
            case LONG_TAKEN: continue;
            default: break;
            }
            error = ParseSwitches(word + 1, &i, argc, argv, &excluding);
            break;
        case '+':
            excluding = false;
            for (const char* p = word + 1; *p; p++) {
                int32_t bit = 0;
                if (!AttributeBit(*p, &bit)) return MakeNameError(1, p);
                settings.attrRequired |= bit;
            }
            break;
        case '@':
            error = AddListFile(excluding, word + 1);
            break;
        default:
            error = AddName(excluding, word);
            break;
        }
        if (error) return error;
    }
    return RunError();
}
