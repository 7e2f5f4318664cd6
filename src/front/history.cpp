// --history: the kept journals, read whole and read-only, as a list.
#include "front/history.h"

#include <cstdio>
#include <set>
#include <string>

#include "journal/journal.h"
#include "run/json_lines.h"
#include "run/output.h"
#include "run/quote.h"

namespace {

struct Entry {
    std::string path;
    JournalText text;
    int result;
};

void PrintEntry(const Entry& e, const std::set<std::string>& undone)
{
    OutLine line;
    char counts[96];
    line.PutQuoted(e.path.c_str());
    line.Put("\n");
    if (e.result != 0) {
        if (e.text.badLine)
            snprintf(counts, sizeof counts, "    not a zarn journal (line %zu)\n", e.text.badLine);
        else
            snprintf(counts, sizeof counts, "    cannot be read: %s\n", PlatformErrorText(e.result));
        line.Put(counts);
        WriteOut(line.text, line.used);
        return;
    }
    int done = 0, failed = 0;
    for (const JournalLine& step : e.text.lines) {
        done += e.text.state[step.seq] == STEP_DONE;
        failed += e.text.state[step.seq] == STEP_FAILED;
    }
    snprintf(counts, sizeof counts, "%d done, %d failed", done, failed);
    line.Put("    ");
    line.PutQuoted(*e.text.time ? e.text.time : "(time not kept)");
    line.Put("  ");
    line.Put(counts);
    // An undo cut short is finished only by an undo, whatever recovery
    // appended to it since.
    if (!(e.text.undoOf ? e.text.ended : e.text.settled)) line.Put(", not finished");
    if (undone.count(e.path)) line.Put(", undone");
    if (e.text.undoOf) {
        line.Put(", the undo of ");
        line.PutQuoted(e.text.undoOf);
    }
    line.Put("\n");
    if (*e.text.cwd || *e.text.command) {
        line.Put("    in ");
        line.PutQuoted(*e.text.cwd ? e.text.cwd : "?");
        line.Put(": ");
        line.PutQuoted(e.text.command);
        line.Put("\n");
    }
    WriteOut(line.text, line.used);
}

// The entry as one object of JSON Lines: the same facts as PrintEntry's
// lines, each in a field of its own; null for what the journal does not keep.
void PrintEntryJson(const Entry& e, const std::set<std::string>& undone)
{
    JsonLine json("journal");
    json.Text("path", e.path);
    if (e.result != 0) {
        json.Text("error", e.text.badLine ? "not a zarn journal" : PlatformErrorText(e.result));
        if (e.text.badLine) json.Number("line", static_cast<long long>(e.text.badLine));
        json.Write();
        return;
    }
    int done = 0, failed = 0;
    for (const JournalLine& step : e.text.lines) {
        done += e.text.state[step.seq] == STEP_DONE;
        failed += e.text.state[step.seq] == STEP_FAILED;
    }
    json.Text("time", *e.text.time ? e.text.time : nullptr);
    json.Number("done", done).Number("failed", failed);
    json.Flag("finished", e.text.undoOf ? e.text.ended : e.text.settled);
    json.Flag("undone", undone.count(e.path) != 0);
    json.Text("undo_of", e.text.undoOf);
    json.Text("cwd", *e.text.cwd ? e.text.cwd : nullptr);
    json.Text("command", *e.text.command ? e.text.command : nullptr);
    json.Write();
}

}  // namespace

int ListHistory(bool json)
{
    char dir[PATH_BUF];
    int result = JournalDir(dir, sizeof dir);
    if (result != 0) {
        ReportNames({"no journal directory (", dir[0] ? dir : "neither XDG_STATE_HOME nor HOME is set",
                     ": ", PlatformErrorText(result), ")"});
        return 2;
    }
    // A folder not made yet holds no journal; one that cannot be listed
    // may hold some.
    std::vector<std::string> names;
    result = ListJournals(dir, &names);
    if (result != 0 && result != PERR_NOT_FOUND) {
        ReportNames({"", dir, ": ", PlatformErrorText(result)});
        return 2;
    }
    std::vector<Entry> entries;
    std::set<std::string> undone;
    for (const std::string& name : names) {
        Entry e;
        e.path = std::string(dir) + name;
        int handle;
        e.result = JournalFileOpenRead(e.path.c_str(), &handle);
        if (e.result == 0) {
            e.result = ReadJournal(handle, &e.text, dir);
            JournalFileClose(handle);
        }
        // An undo that ran to its end undid its journal.
        if (e.result == 0 && e.text.undoOf && e.text.ended) undone.insert(e.text.undoOf);
        entries.push_back(std::move(e));
    }
    if (json) {
        for (const Entry& e : entries) PrintEntryJson(e, undone);
        JsonLine("summary").Text("action", "history").Number("journals", static_cast<long long>(entries.size())).Write();
        return 0;
    }
    for (const Entry& e : entries) PrintEntry(e, undone);
    if (entries.empty()) WriteOut("No journals.\n", 13);
    return 0;
}
