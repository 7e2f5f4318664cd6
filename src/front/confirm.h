// A run that shows its plan and asks (--confirm), or has it edited
// (--edit), before it renames anything, and then carries out that plan
// and nothing else.
#pragma once

#include "front/options.h"
#include "journal/journal_writer.h"
#include "run/error_exit.h"
#include "run/plan.h"
#include "run/run.h"

// Whether the run makes a plan and has it agreed to before renaming.
inline bool AsksFirst(const Options& options) { return options.confirm || options.edit; }

// Error 1 when --confirm or --edit is given with what they cannot go
// with: -c, --undo, --history, or an -L mode that reads the .LONGNAME
// attribute (a plan holds renames of real names only).  No error else.
RunError CheckConfirmOptions(const Options& options);

// What became of a plan.
enum class PlanAnswer { Yes, No, Stopped };

// The walk of every target of a run, and the summary of a run.
using WalkAll = int (*)(Run& run, const ProgramName& program);
using Summary = void (*)(const Options& options, const RunCounts& counts);

// Makes the plan of the run options describe, walking as check mode does
// (with walk, on one worker, and summary) and keeping its report in *plan.
// With --confirm shows that report, through $PAGER when it is longer than
// the terminal, and asks on the terminal whether to carry it out; with
// --edit has it edited instead.  Sets *answer: Yes (carry out the plan's
// live steps), No (the user said no, the input ended, or no step is left)
// or Stopped (a stop signal).  Returns error 1 when there is no terminal
// to ask on, the editor fails, or the edited plan is refused; error 3 or
// 4 when the plan's file cannot be read or written.  Nothing is renamed.
RunError AgreePlan(const Options& options, const ProgramName& program, JournalWriter& idle, WalkAll walk,
                   Summary summary, Plan* plan, PlanAnswer* answer);

// Carries out the live steps of plan in order, through the rename of a
// run (journaled in run.journal), writing the plan's report as a run that
// made those renames writes it, and counting into run.totals.  A step is
// made only when its entry still has the identity it had when planned; a
// step that cannot be made gets a failure line.  A stop signal ends it
// before the next step.
void CarryOutPlan(Run& run, const Plan& plan);

// The text of plan's file for the editor: a header of '#' lines, then,
// per folder, a line "in FOLDER" and one line "OLD -> NEW" per live step,
// every name escaped as the journal escapes it.
std::string PlanFileText(const Plan& plan);

// Reads the edited text back into plan: a step whose line is gone is
// dropped, a new name given in another letter case replaces the planned
// one.  Returns no error, or error 1 naming the line (counted from 1) that
// names no planned step, gives one twice, or changes a name beyond letter
// case; plan is then unchanged.
RunError ReadEditedPlan(const char* text, size_t len, Plan* plan);
