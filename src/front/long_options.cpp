// The long options: one table of "--" words, read before the short grammar.
#include "front/long_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "front/help.h"
#include "run/error_exit.h"
#include "run/output.h"
#include "run/settings.h"

static void ShowVersion()
{
    CheckOut(printf("zarn %s\n%s\n%s", VERSION_NUMBER, RELEASE_TEXT, LICENCE_TEXT));
    FlushOut();
    if (OutputError()) WriteErrorExit(OutputError());
    exit(0);
}

int ParseLongOption(const char* word)
{
    if (word[0] != '-' || word[1] != '-') return LONG_NOT_LONG;
    const char* name = word + 2;
    if (*name == '\0') return LONG_END_OF_OPTIONS;
    if (strcmp(name, "help") == 0) {
        // As "-?": the whole screen, through the pager.
        settings.helpMode = 7;
        HelpExit(0, nullptr);
    }
    if (strcmp(name, "version") == 0) ShowVersion();
    if (strcmp(name, "no-journal") == 0) {
        settings.noJournal = 1;
        return LONG_TAKEN;
    }
    if (strcmp(name, "history") == 0) {
        settings.history = 1;
        return LONG_TAKEN;
    }
    if (strcmp(name, "undo") == 0) {
        settings.undo = 1;
        settings.undoJournal = nullptr;
        return LONG_TAKEN;
    }
    if (strncmp(name, "undo=", 5) == 0 && name[5] != '\0') {
        settings.undo = 1;
        settings.undoJournal = name + 5;
        return LONG_TAKEN;
    }
    if (strncmp(name, "jobs=", 5) == 0) {
        // A count of workers, in decimal, within what a run can use.
        char* end;
        long count = strtol(name + 5, &end, 10);
        if (name[5] >= '0' && name[5] <= '9' && *end == '\0' && count >= 1 && count <= JOBS_MAX) {
            settings.jobs = static_cast<int32_t>(count);
            return LONG_TAKEN;
        }
    }
    ErrorExitName(1, word);
}
