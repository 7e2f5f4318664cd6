// --history: the kept journals, read whole and read-only, newest first,
// with the story the undo chain tells of each.
#include "front/history.h"

#include <cstdio>
#include <memory>
#include <string>

#include "journal/journal.h"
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

int ListHistory()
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
    for (size_t i = chain.journals.size(); i-- > 0;) {
        std::string entry = HistoryEntryText(chain, i);
        WriteOut(entry.data(), entry.size());
    }
    if (chain.journals.empty()) WriteOut("No journals.\n", 13);
    return 0;
}
