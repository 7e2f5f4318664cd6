#include "front/undo_chain.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>

namespace {

// A chain written as words, oldest first, journal n being the n-th word:
// R a run; Un an undo of journal n; Dn a redo (version 4) of journal n;
// journal 0 is one no longer kept; lower case, one cut short (no end
// record); X a journal that cannot be read.  The paths live as long as
// the chain.
UndoChain MakeChain(const std::string& words)
{
    UndoChain chain;
    std::istringstream in(words);
    std::string word;
    while (in >> word) {
        ChainJournal journal;
        journal.path = "/s/zarn/" + std::to_string(chain.journals.size() + 1);
        if (word == "X") journal.result = PERR_INVALID;
        journal.text.ended = !islower(static_cast<unsigned char>(word[0]));
        journal.text.redo = toupper(word[0]) == 'D';
        chain.journals.push_back(std::move(journal));
    }
    // Set once the vector no longer moves: undoOf points into a path.
    in.clear();
    in.str(words);
    static const std::string pruned = "/s/zarn/0";
    for (size_t i = 0; in >> word; i++) {
        if (word.size() < 2) continue;
        size_t n = std::stoul(word.substr(1));
        chain.journals[i].text.undoOf = n == 0 ? pruned.c_str() : chain.journals[n - 1].path.c_str();
    }
    ReplayUndoChain(&chain);
    return chain;
}

// Each journal's fate: - none, U undone, R redone (of a run), u a redo undone.
std::string Fates(const UndoChain& chain)
{
    std::string out;
    for (const ChainStep& step : chain.steps) {
        if (step.fate != RunFate::None)
            out += step.fate == RunFate::Undone ? 'U' : 'R';
        else
            out += step.undone ? 'u' : '-';
    }
    return out;
}

}  // namespace

TEST(UndoChain, UndoStepsBackAndRedoStepsForward)
{
    struct Case {
        const char* chain;
        int nextUndo;     // journal numbers from 1; 0 for none
        int nextRedo;
        int unfinished;
        const char* fates;
    };
    const Case cases[] = {
        {"", 0, 0, 0, ""},
        {"R R", 2, 0, 0, "--"},
        // Undo steps back a run at a time, then has nothing left.
        {"R R U2", 1, 3, 0, "-U-"},
        {"R R U2 U1", 0, 4, 0, "UU--"},
        // Redo takes the latest undo first; the redo is undone next.
        {"R R U2 U1 D4", 5, 3, 0, "RU---"},
        {"R R U2 U1 D4 D3", 6, 0, 0, "RR----"},
        {"R R U2 U1 D4 U5", 0, 6, 0, "UU--u-"},
        {"R R U2 U1 D4 U5 D6", 7, 3, 0, "RU--u--"},
        // A new run cuts the redo chain.
        {"R R U2 R", 4, 0, 0, "-U--"},
        {"R R U2 R U4", 1, 5, 0, "-U-U-"},
        // An undo of a given journal may revert one below the newest.
        {"R R U1", 2, 3, 0, "U--"},
        // An earlier form's undo of an undo is a redo.
        {"R U1 U2", 3, 0, 0, "R--"},
        // An undo or redo cut short is what both take next; the rest stays.
        {"R R u2", 2, 0, 3, "---"},
        {"R U1 d2", 0, 2, 3, "U--"},
        // A run cut short is a run; a journal that cannot be read is none.
        {"R r", 2, 0, 0, "--"},
        {"R X", 1, 0, 0, "--"},
        {"R U1 X", 0, 2, 0, "U--"},
        // The journal reverted is no longer kept: the record tells a redo.
        {"U0", 0, 1, 0, "-"},
        {"D0", 1, 0, 0, "-"},
    };
    for (const Case& c : cases) {
        const UndoChain chain = MakeChain(c.chain);
        EXPECT_EQ(chain.nextUndo + 1, c.nextUndo) << c.chain;
        EXPECT_EQ(chain.nextRedo + 1, c.nextRedo) << c.chain;
        EXPECT_EQ(chain.unfinished + 1, c.unfinished) << c.chain;
        EXPECT_EQ(Fates(chain), c.fates) << c.chain;
    }
}
