// The program's name, the option variable and the command-line grammar.
#include "front/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "run/error_exit.h"
#include "front/long_options.h"
#include "run/options.h"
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

ProgramName MakeProgramName(const char* argv0)
{
    ProgramName program;
    char* path = program.invocationPath;
    CopyBounded(path, argv0 ? argv0 : "", sizeof program.invocationPath);
    // The name part loses its first '.' and all after it, and so does the
    // whole path, whose tail the name part is.
    char* name = path + (GetNamePart(path) - path);
    char* dot = strchr(name, '.');
    if (dot) *dot = '\0';
    CopyBounded(program.name, name, sizeof program.name);
    return program;
}

void ChooseOptionVariable(const ProgramName& program, char* varName, int size)
{
    static const char fallback[] = "VURAVOD";
    size_t n = strlen(program.name);
    if (size > 0 && n + 4 <= static_cast<size_t>(size)) {
        for (size_t i = 0; i < n; i++) {
            char c = program.name[i];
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

// The options as the words read so far give them, and what of the words
// only the parser needs to remember.
struct Parse {
    Options options;
    bool excluding = false;     // names go to the exclusions (after -x)
    bool moreMixed = false;     // -mm was given: -m then means more mixed
    bool listRead = false;      // a list file has been read
    bool inputTaken = false;    // standard input has been read as a list
};

// Appends a name, or the names of a list file, to the list that is current.
static RunError AddName(Parse& parse, const char* name)
{
    Options& o = parse.options;
    return AddString(parse.excluding ? &o.excludes : &o.targets, name);
}

static RunError AddListFile(Parse& parse, const char* fileName)
{
    Options& o = parse.options;
    parse.listRead = true;
    ListReading how;
    how.nulEnded = o.nullLists;
    how.inputTaken = &parse.inputTaken;
    return ReadNameList(parse.excluding ? &o.excludes : &o.targets, fileName, how);
}

// The argument of an 'x' or '@' switch: the rest of the word, else the whole
// next word (then *index moves past it).  Null when there is none.
static const char* SwitchArgument(const char* rest, int* index, int argc, char** argv)
{
    if (*rest) return rest;
    if (*index + 1 >= argc) return nullptr;
    return argv[++*index];
}

// The .LONGNAME mode after one more of the letters that follow 'L': '+'
// adds the real name's conversion, or after '!' the case rule on the
// replacing text; '-' drops the attribute's conversion; '!' replaces the
// real name by the attribute.
static LongNameMode NextLongNameMode(LongNameMode mode, char letter)
{
    using M = LongNameMode;
    switch (letter) {
    case '+':
        if (RenamesFromLongName(mode)) return M::FromLongNameConverted;
        return mode == M::Off ? M::RealName : mode == M::LongName ? M::Both : mode;
    case '-':
        if (mode == M::LongName) return M::Off;
        if (mode == M::Both) return M::RealName;
        if (mode == M::FromLongNameConverted) return M::FromLongName;
        return mode;
    default:
        return M::FromLongName;
    }
}

// Reads the .LONGNAME mode letters after 'L'; returns where reading goes on.
static const char* ParseLongNameMode(const char* p, LongNameMode* mode)
{
    *mode = LongNameMode::LongName;
    for (; *p == '+' || *p == '-' || *p == '!'; p++) *mode = NextLongNameMode(*mode, *p);
    return p;
}

// One quieter than quiet, down to silent.
static Quiet Quieter(Quiet quiet) { return quiet == Quiet::Full ? Quiet::Counts : Quiet::Silent; }

// Reads the switch letters of a word that began with '-'.  Returns with
// *index at the last word used; sets parse.excluding as 'x' asks.  Returns
// no error, the help screen asked for (code 0), or the error of the word.
static RunError ParseSwitches(Parse& parse, const char* p, int* index, int argc, char** argv)
{
    Options& o = parse.options;
    while (*p) {
        char c = *p++;
        switch (c) {
        case '?':
        case 'h':
            o.help = (*p == '-') ? HelpMode::Full : HelpMode::FullPaged;
            return MakeError(0, nullptr);
        case 'a': o.kinds = Kinds::Both; break;
        case 'c': o.checkOnly = true; break;
        case 'd': o.kinds = Kinds::Directories; break;
        case 'e': o.extPart = true; break;
        case 'f': o.caseRule.force = true; break;
        case 'l': o.caseRule.mode = CaseMode::Lower; break;
        case 'm':
            // Once given, -mm holds for every later -m as well.
            if (*p == 'm') {
                p++;
                parse.moreMixed = true;
            }
            o.caseRule.mode = parse.moreMixed ? CaseMode::MoreMixed : CaseMode::Mixed;
            break;
        case 'n': o.bodyPart = true; break;
        case 'p': o.posixMatch = true; break;
        case 'q': o.quiet = Quieter(o.quiet); break;
        case 'r': o.recursive = true; break;
        case 'u': o.caseRule.mode = CaseMode::Upper; break;
        case 'v': o.verbose = true; break;
        case 'R': o.attrExcluded |= FILE_READONLY; break;
        case 'H': o.attrExcluded |= FILE_HIDDEN; break;
        case 'S': o.attrExcluded |= FILE_SYSTEM; break;
        case 'D': o.attrExcluded |= FILE_DIRECTORY; break;
        case 'A': o.attrExcluded |= FILE_ARCHIVED; break;
        case 'L': p = ParseLongNameMode(p, &o.longNameMode); break;
        case 'x': {
            parse.excluding = true;
            bool escaped = (*p == '@');
            if (escaped) p++;
            const char* name = SwitchArgument(p, index, argc, argv);
            if (!name) return MakeError(1, "x: Missing argument!");
            if (!escaped && name[0] == '@') return AddListFile(parse, name + 1);
            return AddName(parse, name);
        }
        case '@': {
            // A next word beginning with ':' is not taken as the name.
            const char* name = p;
            if (!*name) {
                name = (*index + 1 < argc && argv[*index + 1][0] != ':') ? argv[++*index] : nullptr;
            }
            if (!name) return MakeError(1, "t: Missing argument!");
            return AddName(parse, name);
        }
        default:
            return MakeNameError(1, p - 1);
        }
    }
    return RunError();
}

static bool AttributeBit(char c, unsigned* bit)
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

// What the run takes from the options as given, worked out once.
static void DeriveOptions(Parse& parse)
{
    Options& o = parse.options;
    o.caseRule.partsChosen = o.bodyPart || o.extPart;
    o.convertBody = !o.caseRule.partsChosen || o.bodyPart;
    o.convertExt = !o.caseRule.partsChosen || o.extPart;
}

// Reads the words into parse; returns no error, the help screen (code 0)
// or the error of the first word that fails.
static RunError ParseWords(Parse& parse, int argc, char** argv)
{
    bool optionsEnded = false;
    for (int i = 1; i < argc; i++) {
        const char* word = argv[i];
        RunError error;
        if (optionsEnded) {
            // After "--" a word is a name, as after "-@".
            parse.excluding = false;
            error = AddName(parse, word);
            if (error) return error;
            continue;
        }
        switch (word[0]) {
        case '-': {
            parse.excluding = false;
            bool nullBefore = parse.options.nullLists;
            switch (ParseLongOption(&i, argc, argv, &parse.options, &error)) {
            case LONG_ENDS_RUN: return error;
            case LONG_VERSION: return RunError();
            case LONG_END_OF_OPTIONS: optionsEnded = true; continue;
            case LONG_TAKEN:
                // A list already read would be read otherwise than asked.
                if (parse.options.nullLists && parse.listRead && !nullBefore)
                    return MakeError(1, "--null: must come before the list files it reads!");
                continue;
            default: break;
            }
            error = ParseSwitches(parse, word + 1, &i, argc, argv);
            break;
        }
        case '+':
            parse.excluding = false;
            for (const char* p = word + 1; *p; p++) {
                unsigned bit = 0;
                if (!AttributeBit(*p, &bit)) return MakeNameError(1, p);
                parse.options.attrRequired |= bit;
            }
            break;
        case '@':
            error = AddListFile(parse, word + 1);
            break;
        default:
            error = AddName(parse, word);
            break;
        }
        if (error) return error;
    }
    return RunError();
}

ParsedOptions ParseOptions(int argc, char** argv)
{
    Parse parse;
    RunError error = ParseWords(parse, argc, argv);
    DeriveOptions(parse);
    return {parse.options, error};
}
