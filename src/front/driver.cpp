// The run of the process: program name, option variable, options, banner,
// one walk per target, summary and exit status.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "convert/links.h"
#include "convert/process_entry.h"
#include "convert/report_lines.h"
#include "run/error_exit.h"
#include "run/output.h"
#include "run/progress.h"
#include "run/quote.h"
#include "run/stop.h"
#include "front/confirm.h"
#include "front/help.h"
#include "front/history.h"
#include "front/json_summary.h"
#include "front/options.h"
#include "front/undo.h"
#include "journal/journal_writer.h"
#include "match/unicode_case.h"
#include "run/options.h"
#include "run/run.h"
#include "paths/paths.h"
#include "walk/walk.h"

// The most workers a run starts unless --jobs asks for more.
constexpr int JOBS_DEFAULT_MAX = 4;

// The workers of a run: one EntryWork each, the pool that runs them when
// there is more than one, and the walker that resolves each target.
struct Workers {
    std::vector<std::unique_ptr<EntryWork>> works;
    WalkPool* pool = nullptr;
    Walker lead;
};

// The walker's callback.  A stop signal, or a report that can no longer be
// written, ends the walk before the next entry: the entry in hand has been
// renamed and reported in full, and nothing after it is touched.
static int ProcessUntilStopped(void* context, const char* path, const TreeNode* node)
{
    EntryWork& work = *static_cast<EntryWork*>(context);
    if (StopSignal() || OutputError()) return -1;
    // An entry that a run cut short left under a temporary name goes back
    // to its name, and is then an entry of the tree as any other (a
    // case-blind file system may have listed the name in another case).
    if (node && !work.run.options.checkOnly && node->name[0] == '.' && RecoverTempName(path, work.recovered)) {
        if (!work.recovered[0]) return 0;
        // Its contents are reached under the name it has now.
        if (node->attr & FILE_DIRECTORY) NoteEntryRenamed(work.walker, GetNamePart(work.recovered));
        return ProcessEntry(work, work.recovered, node);
    }
    return ProcessEntry(work, path, node);
}

// The end of a worker's walk: a directory of files that a stop left in the
// middle still gets its count line.
static void EndWalk(void* context)
{
    CloseOpenDirectory(*static_cast<EntryWork*>(context));
}

// How many workers rename off a link: jobs (--jobs), else one per CPU the
// run may use, up to JOBS_DEFAULT_MAX.
static int WorkerCount(int jobs)
{
    if (jobs > 0) return jobs;
    int cpus = UsableCpus();
    return cpus < 1 ? 1 : cpus > JOBS_DEFAULT_MAX ? JOBS_DEFAULT_MAX : cpus;
}

// How many workers the run starts: more than local where a target waits
// on a link, unless --jobs says.
static int PoolCount(const Options& options, int local)
{
    if (options.jobs > 0) return local;
    return WorkersForTargets(options.targets, local);
}

// Makes the workers for run, local of them for a target that waits on no
// link; with more than one, starts their threads (a run that cannot start
// them goes on with one).
static void StartWorkers(Workers* workers, Run& run, int local)
{
    int count = PoolCount(run.options, local);
    for (int i = 0; i < count; i++) {
        workers->works.push_back(std::make_unique<EntryWork>(run));
        EntryWork& work = *workers->works.back();
        work.walker.callback = ProcessUntilStopped;
        work.walker.walkEnded = EndWalk;
        work.walker.context = &work;
    }
    // With no line per entry or directory (and no JSON object), no check
    // and no long names, the order within a list of distinct names is the
    // cheapest one.
    const Options& o = run.options;
    bool listingOrder = o.quiet == Quiet::Silent && !o.json && !o.checkOnly && !UsesLongName(o.longNameMode);
    for (auto& work : workers->works) work->walker.listingOrder = listingOrder;
    workers->lead.listingOrder = listingOrder;
    workers->lead.callback = ProcessUntilStopped;
    workers->lead.context = workers->works[0].get();
    if (count > 1) {
        std::vector<Walker*> walkers;
        for (auto& work : workers->works) walkers.push_back(&work->walker);
        workers->pool = StartWalkPool(walkers.data(), count, local, run.options.jobs > 0);
    }
    // Without a pool the first worker walks on this thread.
    if (!workers->pool) workers->works.resize(1);
}

// Walks one target of run; returns the status it leaves for the run, or an
// error code (with a worker's fatalText) that ends it.
static int RunTarget(Run& run, Workers* workers, const char* target)
{
    // The target as it is handed to the walker.
    char walkTarget[PATH_BUF];
    const char* walked = target;
    if (run.options.posixMatch) {
        // POSIX matching: the name part becomes the pattern that entry names
        // are matched against, and its directory is walked with "*".
        const char* name = GetNamePart(target);
        size_t dirLen = static_cast<size_t>(name - target);
        size_t nameLen = strlen(name);
        if (nameLen >= sizeof run.posixPattern || dirLen + 2 > sizeof walkTarget) {
            ReportPathError(target, PlatformErrorText(PERR_NAME_TOO_LONG));
            return 0;
        }
        memcpy(run.posixPattern, name, nameLen + 1);
        memcpy(walkTarget, target, dirLen);
        memcpy(walkTarget + dirLen, "*", 2);
        walked = walkTarget;
    }
    run.target.Reset();
    for (auto& work : workers->works) work->dirChanges = 0;
    bool recursive = run.options.recursive;
    int result;
    if (workers->pool) {
        result = WalkTarget(workers->lead, walked, recursive, workers->pool);
    } else {
        result = WalkTarget(workers->works[0]->walker, walked, recursive);
    }
    return result < 0 ? 0 : result;
}

// Formats into the summary, which goes out through WriteOut as the report
// does, so that a plan's summary is gathered with its report.
static void PutSummary(std::string* text, const char* format, int count)
{
    char part[96];
    int n = snprintf(part, sizeof part, format, count);
    if (n > 0) text->append(part, static_cast<size_t>(n) < sizeof part ? static_cast<size_t>(n) : sizeof part - 1);
}

static void PutConvertedCount(std::string* text, const RunCounts& counts)
{
    PutSummary(text, "\n TOTAL %d name(s)", counts.changed);
    if (counts.eaChanged != 0) PutSummary(text, " (%d .LONGNAME EAs)", counts.eaChanged);
}

static void WriteSummary(const Options& options, const RunCounts& counts)
{
    // An undo says what it did in its own word.
    const char* done = options.undo ? "reverted" : "converted";
    std::string text;
    if (options.checkOnly) {
        PutConvertedCount(&text, counts);
        text += std::string(" can be ") + done + ". (check/debug mode)\n";
    } else {
        if (options.quiet == Quiet::Silent) return;
        // An undo says it reverted nothing as a check of it would.
        if (counts.changed != 0 || options.undo) {
            PutConvertedCount(&text, counts);
            text += std::string(" have been ") + done + ".\n";
        } else {
            text += " No conversions!\n";
        }
    }
    // Check mode counts the names a real run would fail to change.
    if (counts.failed != 0) PutSummary(&text, "\a Unable to change %d name(s)!\n", counts.failed);
    WriteOut(text.data(), text.size());
}

static void WriteBanner(const ProgramName& program)
{
    // The program's name is the name it was started under, which can be
    // any file name: it is quoted like every other name.
    OutLine banner;
    banner.Put("\n");
    banner.PutQuoted(program.name);
    banner.Put("  ");
    banner.Put(VERSION_TEXT);
    banner.Put(" - Case Converter for Dir/File Names - ");
    banner.Put(RELEASE_TEXT);
    banner.Put("\n");
    WriteOut(banner.text, banner.used);
}

// The value of the environment variable name when it is plain decimal
// digits from 1 to most; else 0.  A value that is set and not empty but
// not such a number is said in one line on standard error, with what is
// kept instead (kept): a limit mistyped would otherwise be lost in silence.
static int64_t LimitFromEnv(const char* name, int64_t most, const char* kept)
{
    const char* value = getenv(name);
    if (!value || !*value) return 0;
    int64_t n = 0;
    const char* p = value;
    // Stopping at the first digit too many keeps n from overflowing.
    for (; *p >= '0' && *p <= '9' && n <= most; p++) n = n * 10 + (*p - '0');
    if (!*p && n >= 1 && n <= most) return n;
    char assign[64];
    char rest[128];
    snprintf(assign, sizeof assign, "%s=", name);
    snprintf(rest, sizeof rest, " is not a number from 1 to %lld; %s", static_cast<long long>(most), kept);
    ReportNames({assign, value, rest});
    return 0;
}

// How many journals are kept and how many bytes they may take, from
// ZARN_JOURNAL_KEEP (a count) and ZARN_JOURNAL_SIZE (MiB), into journal.
static void JournalLimits(JournalRun* journal)
{
    char kept[64];
    snprintf(kept, sizeof kept, "%d journals are kept", JOURNAL_KEEP);
    if (int64_t n = LimitFromEnv("ZARN_JOURNAL_KEEP", 1000000, kept)) journal->keep = static_cast<int>(n);
    snprintf(kept, sizeof kept, "%lld MiB of journals are kept", static_cast<long long>(JOURNAL_KEEP_BYTES >> 20));
    if (int64_t n = LimitFromEnv("ZARN_JOURNAL_SIZE", int64_t{1} << 40, kept)) journal->keepBytes = n << 20;
}

// The end of a run that a stop signal cut short, once the report and the
// summary are out: a line on standard error and the status a shell gives
// a process that the signal ended.
[[noreturn]] static void ReportStop(const ProgramName& program, int sig)
{
    OutLine line;
    line.PutQuoted(program.name);
    line.Put(": interrupted by ");
    line.Put(StopSignalName(sig));
    line.Put("\n");
    WriteErr(line.text, line.used);
    exit(128 + sig);
}

// The version text that --version asks for, and the end of the run.
[[noreturn]] static void ShowVersion()
{
    CheckOut(printf("zarn %s\n%s\n%s", VERSION_NUMBER, RELEASE_TEXT, LICENCE_TEXT));
    FlushOut();
    if (OutputError()) WriteErrorExit(OutputError());
    exit(0);
}

// The short help screen of a run without a word, and the end of the run.
[[noreturn]] static void ShowShortHelp(const ProgramName& program)
{
    ShowHelp(stdout, program, false);
    exit(0);
}

void EndRun(const RunError& error, const ProgramName& program, HelpMode help)
{
    if (error.code == 0 || error.code == 8) {
        std::string text;
        bool hasText = ErrorText(error, &text);
        ShowHelpReport(error.code, hasText ? text.c_str() : nullptr, program, help);
        exit(error.code);
    }
    ExitWithError(error);
}

// The walk of every target with the run's workers, into run.totals.
// Returns the status of the run, or ends it with the error a worker met.
static int WalkTargets(Run& run, const ProgramName& program)
{
    const Options& options = run.options;
    int status = 0;
    Workers workers;
    StartWorkers(&workers, run, WorkerCount(options.jobs));
    // The links met on the way, for the run's end to tell those it broke.
    LinkSink links;
    workers.lead.links = &links;
    for (auto& work : workers.works) work->walker.links = &links;
    if (!options.noProgress) StartProgress(options.checkOnly);
    for (NameNode* node = options.targets; node && !StopSignal() && !OutputError() && status <= 0;
         node = node->next) {
        status = RunTarget(run, &workers, node->name);
    }
    StopWalkPool(workers.pool);
    workers.pool = nullptr;
    EndProgress();
    for (const auto& work : workers.works) run.totals.Add(work->counts);
    // A worker that could not go on says why, as the run ends.
    if (status > 0) {
        for (auto& work : workers.works) {
            if (work->fatalCode == status) EndRun(MakeError(status, work->fatalText), program, options.help);
        }
        EndRun(MakeError(status, nullptr), program, options.help);
    }
    std::vector<EntryWork*> works;
    for (auto& work : workers.works) works.push_back(work.get());
    ReportBrokenLinks(run, links, works, StopSignal() != 0);
    return status;
}

// A run that asks first: its plan made and shown or edited (AgreePlan).
// Returns when the plan is to be carried out; else the run ends here, with
// the error, the stop, or status 0 with nothing renamed.
static void AgreeOrEnd(const Options& options, const ProgramName& program, JournalWriter& idle, Plan* plan)
{
    CatchStop();
    PlanAnswer answer = PlanAnswer::No;
    RunError error = AgreePlan(options, program, idle, WalkTargets, WriteSummary, plan, &answer);
    FlushOut();
    if (error) EndRun(error, program, options.help);
    if (OutputError()) WriteErrorExit(OutputError());
    if (answer == PlanAnswer::Stopped) ReportStop(program, StopSignal());
    if (answer == PlanAnswer::No) exit(0);
}

void RunZarn(int argc, char** argv)
{
    // The process ends inside this function: these outlive every use.
    char noName[] = "";
    char* noArgs[] = {noName, nullptr};
    if (argc < 1) {
        argc = 1;
        argv = noArgs;
    }
    const ProgramName program = MakeProgramName(argv[0]);
    SetReportName(program.name);
    SetUnicodeWarning([](const char* text) { ReportNames({text}); });
    // The journal records the command line as it was typed.
    JournalRun journal;
    journal.argc = argc;
    journal.argv = argv;
    journal.release = VERSION_NUMBER;
    char varName[sizeof program.name + 3];
    ChooseOptionVariable(program, varName, sizeof varName);
    MergeEnvOptions(&argc, &argv, varName);
    if (argc <= 1) ShowShortHelp(program);
    const ParsedOptions parsed = ParseOptions(argc, argv);
    const Options& options = parsed.options;
    if (parsed.error) EndRun(parsed.error, program, options.help);
    if (options.version) ShowVersion();
    if (RunError error = CheckConfirmOptions(options)) EndRun(error, program, options.help);

    // Only the read-only bit needs a status lookup per entry; the kind, hidden
    // and system bits come with the listing itself, which keeps large trees fast.
    SetDirListKindOnly(((options.attrRequired | options.attrExcluded) & FILE_READONLY) == 0);
    // The list of journals is all that --history writes.
    if (options.history) {
        if (options.targets || options.undo)
            EndRun(MakeError(1, "--history takes no targets and no --undo"), program, options.help);
        int listed = ListHistory(options.json);
        FlushOut();
        if (OutputError()) WriteErrorExit(OutputError());
        exit(listed);
    }
    if (options.quiet != Quiet::Silent && !options.json) WriteBanner(program);
    if (!options.targets && !options.undo) EndRun(MakeError(1, "No target names!"), program, options.help);
    if (options.targets && options.redo) EndRun(MakeError(1, "--redo takes no targets"), program, options.help);
    if (options.targets && options.undo)
        EndRun(MakeError(1, "--undo takes no targets; a journal is given as --undo=FILE"), program, options.help);

    // The journal: a real run first finishes what earlier runs left under a
    // temporary name, then records its own steps (an undo starts its own).
    // The writer is large, so it lives on the heap; the process ends in this
    // function, and the end of the process ends its journal (EndIfFree).
    auto writer = std::make_unique<JournalWriter>();
    // A run that asks first touches nothing, recovery included, before the
    // plan is agreed to.
    Plan plan;
    if (AsksFirst(options)) AgreeOrEnd(options, program, *writer, &plan);
    if (!options.checkOnly) {
        // Only a run that keeps a journal uses the limits, and says a wrong one.
        if (!options.noJournal) JournalLimits(&journal);
        RecoverJournals();
        if (!options.noJournal && !options.undo) writer->Start(journal);
    }
    // From here on a stop signal ends the run in order (ReportStop).
    CatchStop();
    Run run(options, *writer);
    int status = 0;
    if (options.undo) {
        // A journal that cannot be undone ends the run before its summary;
        // undo reverts its steps in order, on this thread alone.
        if (RunError error = RunUndo(run, journal)) EndRun(error, program, options.help);
    } else if (AsksFirst(options)) {
        CarryOutPlan(run, plan);
    } else {
        status = WalkTargets(run, program);
    }
    writer->End(StopSignal());

    FreeNameList(options.targets);
    if (!OutputError() && options.json) WriteJsonSummary(run, *writer);
    if (!OutputError() && !options.json) WriteSummary(options, run.totals);
    FreeNameList(options.excludes);
    FlushOut();
    if (OutputError()) WriteErrorExit(OutputError());
    if (StopSignal()) ReportStop(program, StopSignal());
    exit(status);
}
