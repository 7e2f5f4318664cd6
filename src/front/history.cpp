// --history: the kept journals, read whole and read-only, newest first,
// with the story the undo chain tells of each.
#include "front/history.h"

#include <cstdio>
#include <memory>
#include <string>

#include "journal/journal.h"
#include "run/json_lines.h"
#include "run/output.h"
#include "run/quote.h"

namespace {

// The run's time as local time with its zone; the text kept when it is no
// time the writer writes.
void PutTime(OutLine& line, const JournalText& text)
{
    char local[96];
    if (text.timeNs > 0 && JournalLocalTime(text.timeNs / 1000000000, local, sizeof local) == 0)
        line.Put(local);
    else
        line.PutQuoted(*text.time ? text.time : "(time not kept)");
}

const char* KindText(ChainKind kind)
{
    switch (kind) {
    case ChainKind::Undo: return "undo";
    case ChainKind::Redo: return "redo";
    default: return "run";
    }
}

// How far the run went: to its end, to a stop signal's, or cut short
// (killed: no end record).
void PutState(OutLine& line, const JournalText& text)
{
    if (!text.ended) {
        line.Put("cut short");
    } else if (text.stopSignal) {
        line.Put("interrupted by ");
        line.Put(text.stopSignal);
    } else {
        line.Put("done");
    }
}

// Where --undo and --redo go next, on the path's line.
void PutMarks(OutLine& line, const UndoChain& chain, int i)
{
    bool undo = chain.unfinished >= 0 ? chain.unfinished == i : chain.nextUndo == i;
    bool redo = chain.unfinished >= 0 ? chain.unfinished == i : chain.nextRedo == i;
    if (undo && redo)
        line.Put("  <- next --undo and --redo");
    else if (undo)
        line.Put("  <- next --undo");
    else if (redo)
        line.Put("  <- next --redo");
}

// Moves what line holds to the end of out: each line of an entry may hold
// a whole path.
void Take(OutLine& line, std::string* out)
{
    out->append(line.text, line.used);
    line.used = 0;
}

// Journal i of chain as one object of JSON Lines: the facts of its text
// entry, each in a field of its own; null for what the journal does not
// keep.
void WriteHistoryJson(const UndoChain& chain, size_t i)
{
    const ChainJournal& journal = chain.journals[i];
    const ChainStep& step = chain.steps[i];
    const JournalText& text = journal.text;
    JsonLine json("journal");
    json.Text("path", journal.path);
    if (journal.result != 0) {
        json.Text("error", text.badLine ? "not a zarn journal" : PlatformErrorText(journal.result));
        if (text.badLine) json.Number("line", static_cast<long long>(text.badLine));
        json.Write();
        return;
    }
    int done = 0, failed = 0;
    for (const JournalLine& record : text.lines) {
        done += text.state[record.seq] == STEP_DONE;
        failed += text.state[record.seq] == STEP_FAILED;
    }
    char local[96];
    bool hasLocal = text.timeNs > 0 && JournalLocalTime(text.timeNs / 1000000000, local, sizeof local) == 0;
    json.Text("time", *text.time ? text.time : nullptr);
    json.Text("local_time", hasLocal ? local : nullptr);
    json.Text("kind", KindText(step.kind));
    json.Text("state", !text.ended ? "cut_short" : text.stopSignal ? "interrupted" : "done");
    json.Text("signal", text.ended ? text.stopSignal : nullptr);
    json.Number("done", done).Number("failed", failed);
    // An undo cut short is finished only by an undo, whatever recovery
    // appended to it since.
    json.Flag("finished", text.undoOf ? text.ended : text.settled);
    bool undone = step.kind == ChainKind::Run ? step.fate == RunFate::Undone : step.undone;
    json.Flag("undone", undone);
    json.Flag("redone", step.kind == ChainKind::Run && step.fate == RunFate::Redone);
    bool nextUndo = chain.unfinished >= 0 ? chain.unfinished == static_cast<int>(i)
                                          : chain.nextUndo == static_cast<int>(i);
    bool nextRedo = chain.unfinished >= 0 ? chain.unfinished == static_cast<int>(i)
                                          : chain.nextRedo == static_cast<int>(i);
    json.Flag("next_undo", nextUndo).Flag("next_redo", nextRedo);
    json.Text("undo_of", text.undoOf);
    json.Text("cwd", *text.cwd ? text.cwd : nullptr);
    json.Text("command", *text.command ? text.command : nullptr);
    json.Write();
}

}  // namespace

std::string HistoryEntryText(const UndoChain& chain, size_t i)
{
    const ChainJournal& journal = chain.journals[i];
    const ChainStep& step = chain.steps[i];
    const JournalText& text = journal.text;
    // Large for the stack with the lines of a whole folder being read.
    auto held = std::make_unique<OutLine>();
    OutLine& line = *held;
    std::string out;
    char counts[96];
    line.PutQuoted(journal.path.c_str());
    if (journal.result != 0) {
        if (text.badLine)
            snprintf(counts, sizeof counts, "\n    not a zarn journal (line %zu)\n", text.badLine);
        else
            snprintf(counts, sizeof counts, "\n    cannot be read: %s\n", PlatformErrorText(journal.result));
        line.Put(counts);
        Take(line, &out);
        return out;
    }
    PutMarks(line, chain, static_cast<int>(i));
    line.Put("\n    ");
    PutTime(line, text);
    line.Put("  ");
    line.Put(KindText(step.kind));
    line.Put(": ");
    PutState(line, text);
    int done = 0, failed = 0;
    for (const JournalLine& record : text.lines) {
        done += text.state[record.seq] == STEP_DONE;
        failed += text.state[record.seq] == STEP_FAILED;
    }
    snprintf(counts, sizeof counts, ", %d changed, %d failed", done, failed);
    line.Put(counts);
    if (step.kind == ChainKind::Run && step.fate != RunFate::None)
        line.Put(step.fate == RunFate::Undone ? ", undone" : ", redone");
    else if (step.undone)
        line.Put(", undone");
    line.Put("\n");
    Take(line, &out);
    if (text.undoOf) {
        line.Put("    reverts ");
        line.PutQuoted(text.undoOf);
        line.Put("\n");
        Take(line, &out);
    }
    if (*text.cwd || *text.command) {
        line.Put("    in ");
        line.PutQuoted(*text.cwd ? text.cwd : "?");
        line.Put(": ");
        Take(line, &out);
        line.PutQuoted(text.command);
        line.Put("\n");
        Take(line, &out);
    }
    return out;
}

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
    UndoChain chain;
    result = LoadUndoChain(dir, true, &chain);
    if (result != 0 && result != PERR_NOT_FOUND) {
        ReportNames({"", dir, ": ", PlatformErrorText(result)});
        return 2;
    }
    if (json) {
        for (size_t i = chain.journals.size(); i-- > 0;) WriteHistoryJson(chain, i);
        JsonLine("summary").Text("action", "history").Number("journals", static_cast<long long>(chain.journals.size())).Write();
        return 0;
    }
    for (size_t i = chain.journals.size(); i-- > 0;) {
        std::string entry = HistoryEntryText(chain, i);
        WriteOut(entry.data(), entry.size());
    }
    if (chain.journals.empty()) WriteOut("No journals.\n", 13);
    return 0;
}
