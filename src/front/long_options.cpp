// The long options: one table of "--" words, read before the short grammar.
#include "front/long_options.h"

#include <cstdlib>
#include <cstring>

#include "run/options.h"

int ParseLongOption(const char* word, Options* options, RunError* error)
{
    if (word[0] != '-' || word[1] != '-') return LONG_NOT_LONG;
    const char* name = word + 2;
    if (*name == '\0') return LONG_END_OF_OPTIONS;
    if (strcmp(name, "help") == 0) {
        // As "-?": the whole screen, through the pager.
        options->help = HelpMode::FullPaged;
        *error = MakeError(0, nullptr);
        return LONG_ENDS_RUN;
    }
    if (strcmp(name, "version") == 0) {
        options->version = true;
        return LONG_VERSION;
    }
    if (strcmp(name, "no-journal") == 0) {
        options->noJournal = true;
        return LONG_TAKEN;
    }
    if (strcmp(name, "json") == 0) {
        options->json = true;
        return LONG_TAKEN;
    }
    if (strcmp(name, "verbose") == 0) {
        options->verbose = true;
        return LONG_TAKEN;
    }
    if (strcmp(name, "history") == 0) {
        options->history = true;
        return LONG_TAKEN;
    }
    if (strcmp(name, "undo") == 0) {
        options->undo = true;
        options->undoJournal = nullptr;
        return LONG_TAKEN;
    }
    if (strncmp(name, "undo=", 5) == 0 && name[5] != '\0') {
        options->undo = true;
        options->undoJournal = name + 5;
        return LONG_TAKEN;
    }
    if (strncmp(name, "jobs=", 5) == 0) {
        // A count of workers, in decimal, within what a run can use.
        char* end;
        long count = strtol(name + 5, &end, 10);
        if (name[5] >= '0' && name[5] <= '9' && *end == '\0' && count >= 1 && count <= JOBS_MAX) {
            options->jobs = static_cast<int>(count);
            return LONG_TAKEN;
        }
    }
    *error = MakeNameError(1, word);
    return LONG_ENDS_RUN;
}
