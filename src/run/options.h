// What the user asked for: the options as the parser leaves them, a value
// that nothing writes once the parser has returned it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "run/error_exit.h"

// One name of a name list.
struct NameNode {
    NameNode* next;
    char* name;
};

// A singly linked list of owned names in insertion order, read as the chain
// from head (null is empty).  tail is the last node when the list was
// built by AddString, so that a long run of names (a big list file, a
// shell-expanded command line) is appended in linear time; null when
// unknown.
struct NameList {
    NameNode* head = nullptr;
    NameNode* tail = nullptr;
    NameList() = default;
    NameList(std::nullptr_t) {}
    operator NameNode*() const { return head; }
    NameNode* operator->() const { return head; }
};

// The case a name is converted to: -l (the default), -u, -m and -mm.
// More mixed also starts a capital after every separator in a part.
enum class CaseMode { Lower, Upper, Mixed, MoreMixed };

// The case rule's choices: the case, whether a part holding both cases is
// converted all the same (-f), and whether -n or -e chose the parts, which
// lets a name change when only some of its parts converted.
struct CaseRule {
    CaseMode mode = CaseMode::Lower;
    bool force = false;
    bool partsChosen = false;
};

// Which entries are converted: files (the default), directories (-d), or
// both (-a).
enum class Kinds { Files, Directories, Both };

inline bool TakesFiles(Kinds kinds) { return kinds != Kinds::Directories; }
inline bool TakesDirectories(Kinds kinds) { return kinds != Kinds::Files; }

// How much the report says, in increasing order: -qq (no line per
// directory and none per entry, no banner and no summary of a real run),
// -q (a line per directory with its count) and the full report.
enum class Quiet { Silent, Counts, Full };

// What is done with the .LONGNAME attribute and the real name (-L letters):
// neither (-L-); the real name by the case rule (the default, -L+-); the
// attribute by the case rule (-L); both (-L+); the real name replaced by
// the attribute's text (-L!), also converted by the case rule (-L!+).
enum class LongNameMode { Off, RealName, LongName, Both, FromLongName, FromLongNameConverted };

inline bool ConvertsRealName(LongNameMode mode)
{
    return mode == LongNameMode::RealName || mode == LongNameMode::Both;
}
inline bool ConvertsLongName(LongNameMode mode)
{
    return mode == LongNameMode::LongName || mode == LongNameMode::Both ||
           mode == LongNameMode::FromLongNameConverted;
}
inline bool RenamesFromLongName(LongNameMode mode)
{
    return mode == LongNameMode::FromLongName || mode == LongNameMode::FromLongNameConverted;
}
// Whether the attribute is read at all.
inline bool UsesLongName(LongNameMode mode) { return ConvertsLongName(mode) || RenamesFromLongName(mode); }

// The help screen a run ends with: the short one (a run without words, or
// an error that asks for it), the whole screen (-?-), or the whole screen
// through $PAGER (-?, -h, --help).  The whole screen adds the long
// options, the description and the return codes.
enum class HelpMode { Short, Full, FullPaged };

struct Options {
    // Switches, as the words gave them.
    CaseRule caseRule;
    bool bodyPart = false;     // -n
    bool extPart = false;      // -e
    Quiet quiet = Quiet::Full;
    bool checkOnly = false;
    LongNameMode longNameMode = LongNameMode::RealName;
    bool posixMatch = false;
    Kinds kinds = Kinds::Files;
    unsigned attrRequired = 0;   // FILE_* bits after '+'
    unsigned attrExcluded = 0;   // FILE_* bits after '-'
    bool recursive = false;
    NameList targets = nullptr;
    NameList excludes = nullptr;
    HelpMode help = HelpMode::Short;
    // Long options.
    bool noJournal = false;    // --no-journal: this run writes no journal
    bool fixLinks = false;     // --fix-links: links the renames break point at the new names
    bool undo = false;         // --undo[=FILE]: revert a journal instead of a run
    const char* undoJournal = nullptr;  // FILE of --undo=FILE, else null (the latest)
    bool redo = false;         // --redo (undo set too): revert the latest undo not redone
    bool history = false;      // --history: list the kept journals instead of a run
    int jobs = 0;              // --jobs=N: workers that rename; 0 as the machine allows
    bool version = false;      // --version: the version text instead of a run
    bool nullLists = false;    // --null: list entries end at a zero byte, not a line end
    bool noProgress = false;   // --no-progress: no progress line on a terminal
    bool confirm = false;      // --confirm: show the plan and ask before renaming
    bool edit = false;         // --edit: the plan edited in $VISUAL or $EDITOR first
    bool json = false;         // --json: JSON Lines on standard output in place of the report
    bool verbose = false;      // -v, --verbose: each failure line followed by its reason

    // Derived once by the parser from the fields above.  Without -n or -e
    // both parts of a name are converted.
    bool convertBody = true;
    bool convertExt = true;
};

// The most workers --jobs takes.
constexpr int JOBS_MAX = 64;

// Size of a target's file-system name, with its terminator.
constexpr int FS_NAME_BUF = 16;

// Appends a heap copy of name to *list (null is an empty list).  A name
// holding '/' or '\' is stored in its absolute form.  Returns no error, or
// error 6 naming a name whose absolute form does not fit a path, or error 7
// when memory runs out; *list is then unchanged.
RunError AddString(NameList* list, const char* name);

// Releases every node of the list.
void FreeNameList(NameList list);
