// The long options: one table of "--" words, read before the short grammar.
// A word names an option of the table exactly, or by any beginning that
// only one option has, as GNU tools take them; a value follows '=' or, for
// an option that needs one, comes as the next word.
#include "front/long_options.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "run/options.h"
#include "run/quote.h"

namespace {

// Whether an option takes a value: never, always ("--jobs=2" or "--jobs 2"),
// or optionally, and then only after '=' ("--undo=FILE"), since a next word
// may be a target.
enum LongValue { VALUE_NONE, VALUE_NEEDED, VALUE_OPTIONAL };

// What Take returns for a value it cannot use; the caller names the value.
constexpr int LONG_BAD_VALUE = -2;

// One long option: its name without the dashes, its value rule, and what it
// does with the value (null when none was given, never empty).  Take
// returns a LongOptionResult (for LONG_ENDS_RUN it fills *error), or
// LONG_BAD_VALUE.  A plain switch has no Take: it sets its flag.
struct LongOption {
    const char* name;
    LongValue value;
    int (*Take)(const char* value, Options* options, RunError* error);
    bool Options::*flag = nullptr;
};

int TakeHelp(const char*, Options* options, RunError* error)
{
    // As "-?": the whole screen, through the pager.
    options->help = HelpMode::FullPaged;
    *error = MakeError(0, nullptr);
    return LONG_ENDS_RUN;
}

int TakeVersion(const char*, Options* options, RunError*)
{
    options->version = true;
    return LONG_VERSION;
}

int TakeNoConfirm(const char*, Options* options, RunError*)
{
    // Takes back a --confirm or --edit of the option variable.
    options->confirm = false;
    options->edit = false;
    return LONG_TAKEN;
}

int TakeUndo(const char* value, Options* options, RunError*)
{
    options->undo = true;
    options->undoJournal = value;
    options->redo = false;
    return LONG_TAKEN;
}

int TakeRedo(const char*, Options* options, RunError*)
{
    // A redo is the undo of the latest undo: it takes the undo's road.
    options->undo = true;
    options->undoJournal = nullptr;
    options->redo = true;
    return LONG_TAKEN;
}

int TakeJobs(const char* value, Options* options, RunError*)
{
    // A count of workers, in decimal, within what a run can use.
    char* end;
    long count = strtol(value, &end, 10);
    if (value[0] >= '0' && value[0] <= '9' && *end == '\0' && count >= 1 && count <= JOBS_MAX) {
        options->jobs = static_cast<int>(count);
        return LONG_TAKEN;
    }
    return LONG_BAD_VALUE;
}

// Every long option, in the order an ambiguous beginning lists them.
const LongOption longOptions[] = {
    {"confirm", VALUE_NONE, nullptr, &Options::confirm},
    {"edit", VALUE_NONE, nullptr, &Options::edit},
    {"fix-links", VALUE_NONE, nullptr, &Options::fixLinks},
    {"help", VALUE_NONE, TakeHelp},
    {"history", VALUE_NONE, nullptr, &Options::history},
    {"jobs", VALUE_NEEDED, TakeJobs},
    {"json", VALUE_NONE, nullptr, &Options::json},
    {"no-confirm", VALUE_NONE, TakeNoConfirm},
    {"no-journal", VALUE_NONE, nullptr, &Options::noJournal},
    {"no-progress", VALUE_NONE, nullptr, &Options::noProgress},
    {"null", VALUE_NONE, nullptr, &Options::nullLists},
    {"redo", VALUE_NONE, TakeRedo},
    {"undo", VALUE_OPTIONAL, TakeUndo},
    {"verbose", VALUE_NONE, nullptr, &Options::verbose},
    {"version", VALUE_NONE, TakeVersion},
};

// The user's word, quoted as every name in a report is.
std::string Quoted(const char* word, size_t len)
{
    std::string text(QUOTE_GROWTH * len + 1, '\0');
    text.resize(QuoteText(word, len, text.data(), text.size(), nullptr));
    return text;
}

// The option that the len bytes at name name: the one spelt so, else the
// only one that begins so.  Null with *error set when none or several do.
const LongOption* FindLongOption(const char* word, const char* name, size_t len, RunError* error)
{
    const char* names[sizeof longOptions / sizeof longOptions[0]];
    int count = 0;
    for (const LongOption& option : longOptions) names[count++] = option.name;
    int found = MatchLongOption(names, count, name, len);
    if (found >= 0) return &longOptions[found];
    if (found == LONG_UNKNOWN) {
        *error = MakeNameError(1, word);
        return nullptr;
    }
    std::string text = Quoted(word, static_cast<size_t>(name + len - word)) + ": Ambiguous option! (";
    const char* sep = "";
    for (const LongOption& option : longOptions) {
        if (strncmp(option.name, name, len) != 0) continue;
        text += sep;
        text += "--";
        text += option.name;
        sep = ", ";
    }
    *error = MakeError(1, (text + ")").c_str());
    return nullptr;
}

}  // namespace

int MatchLongOption(const char* const* names, int count, const char* name, size_t len)
{
    int found = LONG_UNKNOWN;
    int beginning = 0;
    for (int i = 0; i < count; i++) {
        if (strncmp(names[i], name, len) != 0) continue;
        // A name spelt whole is that option, whichever longer ones begin so.
        if (names[i][len] == '\0') return i;
        found = i;
        beginning++;
    }
    return beginning > 1 ? LONG_AMBIGUOUS : found;
}

int ParseLongOption(int* index, int argc, char** argv, Options* options, RunError* error)
{
    const char* word = argv[*index];
    if (word[0] != '-' || word[1] != '-') return LONG_NOT_LONG;
    const char* name = word + 2;
    if (*name == '\0') return LONG_END_OF_OPTIONS;
    const char* equals = strchr(name, '=');
    size_t len = equals ? static_cast<size_t>(equals - name) : strlen(name);
    const LongOption* option = FindLongOption(word, name, len, error);
    if (!option) return LONG_ENDS_RUN;
    const char* value = equals ? equals + 1 : nullptr;
    if (value && (option->value == VALUE_NONE || !*value)) {
        *error = MakeNameError(1, word);
        return LONG_ENDS_RUN;
    }
    if (!value && option->value == VALUE_NEEDED) {
        if (*index + 1 >= argc) {
            *error = MakeError(1, (std::string("--") + option->name + ": Missing argument!").c_str());
            return LONG_ENDS_RUN;
        }
        value = argv[++*index];
    }
    if (!option->Take) {
        options->*option->flag = true;
        return LONG_TAKEN;
    }
    int result = option->Take(value, options, error);
    if (result != LONG_BAD_VALUE) return result;
    // The word as given, or the value word that followed it.
    *error = MakeNameError(1, equals ? word : value);
    return LONG_ENDS_RUN;
}
