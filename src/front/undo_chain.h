// The chain of undo and redo: which kept journal --undo and --redo take
// next, and what became of each run, worked out from the journals alone.
//
// The kept journals are replayed oldest first, as an editor keeps its
// undo list.  A run goes on the list of what can be undone, and cuts the
// list of what can be redone.  An undo that ran to its end takes the
// journal it reverted off the first list and goes on the second; a redo
// (the undo of an undo) takes its undo off the second and goes on the
// first, so that the next --undo reverts the redo.  An undo or a redo cut
// short (killed) is on neither: it is what either takes next, to finish it.
#pragma once

#include <string>
#include <vector>

#include "journal/journal.h"

// What a kept journal is.
enum class ChainKind { Unreadable, Run, Undo, Redo };

// What became of a run: undone last, or undone and then redone last.
enum class RunFate { None, Undone, Redone };

// One kept journal, read whole.
struct ChainJournal {
    std::string path;
    int result = 0;          // of reading it: 0, or a negative error kind
    bool inUse = false;      // a running zarn writes it
    JournalText text;        // when read
};

// What the replay tells of one journal.
struct ChainStep {
    ChainKind kind = ChainKind::Unreadable;
    RunFate fate = RunFate::None;   // of a run
    bool undone = false;            // a run or redo an undo reverted since
    int reverted = -1;              // an undo's or redo's journal, when kept
};

// The kept journals, oldest first, with the replay's findings.
struct UndoChain {
    std::vector<ChainJournal> journals;
    std::vector<ChainStep> steps;   // one for each journal
    int nextUndo = -1;              // the journal --undo reverts, -1 none
    int nextRedo = -1;              // the undo --redo reverts, -1 none
    int unfinished = -1;            // an undo or redo cut short, -1 none
};

// Reads every journal of the journal directory dir into chain->journals,
// oldest first (one that cannot be read keeps its error), whole or only
// their opening records (ReadJournalOpening), which is all the replay
// needs, and replays them.  Returns 0, or the error of listing dir
// (PERR_NOT_FOUND when it does not exist, the chain then empty).
int LoadUndoChain(const char* dir, bool whole, UndoChain* chain);

// Replays chain->journals into chain->steps and the three indexes.
void ReplayUndoChain(UndoChain* chain);
