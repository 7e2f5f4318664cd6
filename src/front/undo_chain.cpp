// The replay of the kept journals into the undo and redo lists.
#include "front/undo_chain.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// Drops index from list wherever it stands: an undo of a given file
// (--undo=FILE) may revert a run below the newest.  Returns whether it
// was there.
bool Drop(std::vector<int>* list, int index)
{
    auto it = std::find(list->begin(), list->end(), index);
    if (it == list->end()) return false;
    list->erase(it);
    return true;
}

}  // namespace

void ReplayUndoChain(UndoChain* chain)
{
    const std::vector<ChainJournal>& journals = chain->journals;
    chain->steps.assign(journals.size(), ChainStep{});
    chain->nextUndo = chain->nextRedo = chain->unfinished = -1;
    std::map<std::string, int> byPath;
    // The run each journal goes back to: an undo's and a redo's is that of
    // the journal they revert.
    std::vector<int> origin(journals.size(), -1);
    std::vector<int> undoable, redoable;
    for (size_t n = 0; n < journals.size(); n++) {
        const int i = static_cast<int>(n);
        const ChainJournal& journal = journals[n];
        ChainStep& step = chain->steps[n];
        if (journal.result != 0) continue;
        byPath[journal.path] = i;
        const JournalText& text = journal.text;
        if (!text.undoOf) {
            step.kind = ChainKind::Run;
            origin[n] = i;
            undoable.push_back(i);
            // A new run cuts the redo list, as in an editor.
            redoable.clear();
            continue;
        }
        auto target = byPath.find(text.undoOf);
        step.reverted = target == byPath.end() ? -1 : target->second;
        // A journal of an earlier form tells no redo: the undo of an undo is one.
        bool redo = text.redo || (step.reverted >= 0 && chain->steps[step.reverted].kind == ChainKind::Undo);
        step.kind = redo ? ChainKind::Redo : ChainKind::Undo;
        if (step.reverted >= 0) origin[n] = origin[step.reverted];
        // Cut short by a kill: the next --undo or --redo finishes it first.
        if (!text.ended) {
            if (!journal.inUse) chain->unfinished = i;
            continue;
        }
        const int run = origin[n];
        if (redo) {
            if (step.reverted >= 0) Drop(&redoable, step.reverted);
            undoable.push_back(i);
            if (run >= 0) chain->steps[run].fate = RunFate::Redone;
        } else {
            if (step.reverted >= 0 && Drop(&undoable, step.reverted)) chain->steps[step.reverted].undone = true;
            redoable.push_back(i);
            if (run >= 0) chain->steps[run].fate = RunFate::Undone;
        }
    }
    if (!undoable.empty()) chain->nextUndo = undoable.back();
    if (!redoable.empty()) chain->nextRedo = redoable.back();
}

int LoadUndoChain(const char* dir, bool whole, UndoChain* chain)
{
    chain->journals.clear();
    std::vector<std::string> names;
    int result = ListJournals(dir, &names);
    if (result == 0) {
        chain->journals.resize(names.size());
        for (size_t i = 0; i < names.size(); i++) {
            ChainJournal& journal = chain->journals[i];
            journal.path = std::string(dir) + names[i];
            int handle;
            journal.result = JournalFileOpenRead(journal.path.c_str(), &handle);
            if (journal.result != 0) continue;
            journal.result = whole ? ReadJournal(handle, &journal.text, dir) : ReadJournalOpening(handle, &journal.text);
            // Only a journal without its end mark may still be written.
            if (journal.result == 0 && !journal.text.ended) journal.inUse = JournalFileInUse(handle) == 1;
            JournalFileClose(handle);
        }
    }
    ReplayUndoChain(chain);
    return result;
}
