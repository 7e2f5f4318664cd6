// --confirm and --edit: the plan made as check mode makes it, shown and
// agreed to on the terminal or edited, then carried out step by step.
// A step is made only when the entry under its old name is still the one
// planned (its inode number and birth time, as undo tells entries apart);
// the rename is a run's own, journaled, and never replaces an entry, so a
// new name taken since is a failure like any other.  An entry that
// appeared after the plan is in no step and is never touched.
#include "front/confirm.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "convert/outcome.h"
#include "convert/report_lines.h"
#include "front/help.h"
#include "rename/rename.h"
#include "run/output.h"
#include "run/quote.h"
#include "run/stop.h"

namespace {

const char* OptionName(const Options& options) { return options.edit ? "--edit" : "--confirm"; }

// The plan's report as check mode wrote it, to the streams or to out.
void ShowPlan(const Plan& plan, FILE* out)
{
    for (const PlanItem& item : plan.items) {
        if (out) {
            fwrite(item.text.data(), 1, item.text.size(), out);
        } else if (item.kind == PlanItemKind::Err || item.kind == PlanItemKind::Failure) {
            WriteErr(item.text.data(), item.text.size());
        } else {
            WriteOut(item.text.data(), item.text.size());
        }
    }
}

size_t PlanLines(const Plan& plan)
{
    size_t lines = 0;
    for (const PlanItem& item : plan.items) {
        for (char c : item.text) lines += c == '\n';
    }
    return lines;
}

// Shows the plan: through the pager, as the help screen, when it and the
// question would not fit on the terminal.
void ShowPlanOn(const Plan& plan, int tty)
{
    int rows = AskRows(tty);
    if (rows > 0 && PlanLines(plan) + 1 >= static_cast<size_t>(rows)) {
        FlushOut();
        Pager pager = OpenPager(true);
        if (pager.out != stdout) {
            ShowPlan(plan, pager.out);
            ClosePager(pager);
            return;
        }
    }
    ShowPlan(plan, nullptr);
    FlushOut();
}

bool Stopped() { return StopSignal() != 0; }

bool IsYes(const char* answer)
{
    while (*answer == ' ' || *answer == '\t') answer++;
    std::string word;
    for (; *answer && *answer != ' ' && *answer != '\t'; answer++) word += static_cast<char>(*answer | 0x20);
    while (*answer == ' ' || *answer == '\t') answer++;
    return !*answer && (word == "y" || word == "yes");
}

// Asks on the terminal tty whether to carry out live steps.
PlanAnswer Ask(int tty, size_t live)
{
    char question[96];
    int n = snprintf(question, sizeof question, "Rename %zu name(s) as shown? [y/N] ", live);
    AskWrite(tty, question, static_cast<size_t>(n));
    char answer[64];
    int got = AskReadLine(tty, answer, sizeof answer, Stopped);
    if (got == PERR_INTERRUPTED || Stopped()) {
        AskWrite(tty, "\n", 1);
        return PlanAnswer::Stopped;
    }
    if (got < 0) {
        // The end of input leaves the cursor after the question.
        AskWrite(tty, "\n", 1);
        return PlanAnswer::No;
    }
    return IsYes(answer) ? PlanAnswer::Yes : PlanAnswer::No;
}

void SayEmpty()
{
    static const char text[] = " No rename is left in the plan: nothing is renamed.\n";
    WriteOut(text, sizeof text - 1);
}

// The editor the user chose: $VISUAL, else $EDITOR, else vi.
const char* EditorCommand()
{
    for (const char* name : {"VISUAL", "EDITOR"}) {
        const char* value = getenv(name);
        if (value && *value) return value;
    }
    return "vi";
}

RunError EditPlan(Plan* plan)
{
    std::string text = PlanFileText(*plan);
    char path[PATH_BUF];
    if (int err = EditFileCreate("zarn-plan-", text.data(), text.size(), path, sizeof path)) {
        std::string why = std::string("--edit: the plan cannot be written for the editor (") +
                          (path[0] ? path : "$TMPDIR") + ": " + PlatformErrorText(err) + ")";
        return MakeError(4, why.c_str());
    }
    const char* editor = EditorCommand();
    int status = RunEditor(editor, path);
    if (status != 0) {
        EditFileRemove(path);
        std::string why = status < 0 ? std::string("the editor cannot be started (") + PlatformErrorText(status) + ")"
                                     : "the editor ended with status " + std::to_string(status);
        why = "--edit: " + why + "; nothing is renamed";
        return MakeError(1, why.c_str());
    }
    char* edited = nullptr;
    size_t len = 0;
    int err = EditFileRead(path, &edited, &len);
    EditFileRemove(path);
    if (err != 0) {
        std::string why = std::string("--edit: the edited plan cannot be read (") + PlatformErrorText(err) + ")";
        return MakeError(3, why.c_str());
    }
    RunError error = ReadEditedPlan(edited, len, plan);
    free(edited);
    return error;
}

// The path a planned path has now that the directories renamed before it
// (moved: old path and new path, each with its '/') have their new names.
std::string PathNow(const std::string& planned, const std::vector<std::pair<std::string, std::string>>& moved)
{
    const std::pair<std::string, std::string>* best = nullptr;
    for (const auto& move : moved) {
        if (planned.compare(0, move.first.size(), move.first) == 0 && (!best || move.first.size() > best->first.size()))
            best = &move;
    }
    return best ? best->second + planned.substr(best->first.size()) : planned;
}

// One step: 0 when made, else the error kind that kept it from being made.
int MakeStep(Run& run, const PlannedStep& step, std::vector<std::pair<std::string, std::string>>* moved,
             std::string* from, const char** reason)
{
    std::string dir = PathNow(step.path.substr(0, step.dirLength), *moved);
    *from = dir + step.path.substr(step.dirLength);
    std::string to = dir + step.newName;
    if (to.size() >= static_cast<size_t>(PATH_BUF) || from->size() >= static_cast<size_t>(PATH_BUF))
        return PERR_NAME_TOO_LONG;
    uint64_t inode = 0;
    int64_t born = -1;
    if (int err = EntryIdentity(from->c_str(), &inode, &born)) return err;
    // Another entry under the planned name is not the one planned.
    if (!step.known || inode != step.inode || born != step.born) {
        *reason = "another entry than the one planned is there now";
        return PERR_EXISTS;
    }
    int result = RenameEntry(run.journal, from->c_str(), to.c_str(), step.isDirectory, step.listedInode);
    if (result == 0 && step.isDirectory) moved->push_back({step.path + "/", to + "/"});
    return result;
}

}  // namespace

RunError CheckConfirmOptions(const Options& options)
{
    if (!AsksFirst(options)) return RunError();
    // A plan is shown and carried out as the text report; the objects of
    // --json are for scripts, which have no one to ask.
    const char* other = options.checkOnly ? "-c"
                        : options.undo    ? (options.redo ? "--redo" : "--undo")
                        : options.history ? "--history"
                        : options.json    ? "--json"
                        // The plan names the links it would break; the
                        // carrying out renames through no walk that meets them.
                        : options.fixLinks ? "--fix-links"
                        : UsesLongName(options.longNameMode) ? "an -L mode that reads .LONGNAME"
                                                             : nullptr;
    if (!other) return RunError();
    std::string text = std::string(OptionName(options)) + " cannot go with " + other;
    return MakeError(1, text.c_str());
}

RunError AgreePlan(const Options& options, const ProgramName& program, JournalWriter& idle, WalkAll walk,
                   Summary summary, Plan* plan, PlanAnswer* answer)
{
    *answer = PlanAnswer::No;
    // The question needs a terminal: without one, nothing is read or done.
    int tty = -1;
    if (!options.edit) {
        if (int err = AskOpen(&tty)) {
            std::string why = std::string("--confirm asks on the terminal, and there is none (/dev/tty: ") +
                              PlatformErrorText(err) + ")";
            return MakeError(1, why.c_str());
        }
    }
    // The plan is what check mode finds, on one worker, so that its report
    // is gathered in order on this thread.
    Options planning = options;
    planning.checkOnly = true;
    planning.jobs = 1;
    Run planRun(planning, idle);
    planRun.plan = plan;
    StartPlanCapture(plan);
    walk(planRun, program);
    plan->walkItems = plan->items.size();
    summary(planning, planRun.totals);
    StopPlanCapture();

    RunError error;
    if (StopSignal()) {
        ShowPlan(*plan, nullptr);
        *answer = PlanAnswer::Stopped;
    } else if (options.edit) {
        if (LiveSteps(*plan) > 0) error = EditPlan(plan);
        if (!error && StopSignal()) {
            *answer = PlanAnswer::Stopped;
        } else if (!error && LiveSteps(*plan) == 0) {
            SayEmpty();
        } else if (!error) {
            *answer = PlanAnswer::Yes;
        }
    } else {
        ShowPlanOn(*plan, tty);
        if (LiveSteps(*plan) > 0) *answer = Ask(tty, LiveSteps(*plan));
    }
    if (tty >= 0) AskClose(tty);
    return error;
}

void CarryOutPlan(Run& run, const Plan& plan)
{
    Quiet quiet = run.options.quiet;
    OutLine line;
    std::vector<std::pair<std::string, std::string>> moved;
    int doneInDir = 0;
    // A directory's header is out and its count line not yet.
    bool dirOpen = false;
    for (size_t i = 0; i < plan.walkItems; i++) {
        const PlanItem& item = plan.items[i];
        if (StopSignal() || OutputError()) {
            // As a run cut short: the open directory gets its count line.
            if (dirOpen && quiet != Quiet::Silent) PrintCountLine(line, doneInDir);
            break;
        }
        switch (item.kind) {
        case PlanItemKind::Out:
            WriteOut(item.text.data(), item.text.size());
            break;
        case PlanItemKind::Header: {
            std::string dir = PathNow(item.dir, moved);
            PrintDirectoryHeader(quiet, line, dir.c_str(), item.body.c_str(), item.ext.c_str(), item.isDirectory);
            dirOpen = true;
            break;
        }
        case PlanItemKind::Err:
            WriteErr(item.text.data(), item.text.size());
            break;
        case PlanItemKind::Failure:
            WriteErr(item.text.data(), item.text.size());
            run.totals.failed++;
            break;
        case PlanItemKind::Count:
            PrintCountLine(line, doneInDir);
            doneInDir = 0;
            dirOpen = false;
            break;
        case PlanItemKind::Step: {
            const PlannedStep& step = plan.steps[item.step];
            if (step.dropped) break;
            // Reported as the walk reports a change, with -v the reason of
            // a failure after its line.
            std::string from;
            ChangeOutcome outcome;
            outcome.isDirectory = step.isDirectory;
            outcome.error = MakeStep(run, step, &moved, &from, &outcome.reason);
            outcome.path = from.empty() ? step.path.c_str() : from.c_str();
            outcome.oldBody = step.body.c_str();
            outcome.oldExt = step.ext.c_str();
            outcome.newBody = step.newBody.c_str();
            outcome.newExt = step.newExt.c_str();
            if (outcome.error == 0) {
                run.totals.changed++;
                doneInDir++;
            } else {
                run.totals.failed++;
            }
            ReportOutcome(run.options, line, outcome);
            break;
        }
        }
    }
}
