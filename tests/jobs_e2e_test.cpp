// Rename workers (--jobs) from outside.  The report of a run with two
// workers is the report of a run with one, byte for byte, on seeded trees
// of awkward entries and with every kind of option; a stop signal in the
// middle of a run with workers reports every rename it made and nothing
// else; a kill at any instant leaves what the next run finishes and what
// --undo gives back; the data-safety suite holds with two workers.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "shell_run.h"
#include "zarn_run.h"

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

constexpr uid_t NOBODY = 65534;
const char kLongName[] = "user..LONGNAME";

// As root the runs go as another user, for whom a folder of mode 0555
// refuses renames; what they work in is then that user's.
bool AsRoot() { return geteuid() == 0; }

void GiveToRunner(const std::string& path)
{
    if (!AsRoot()) return;
    std::error_code ec;
    lchown(path.c_str(), NOBODY, NOBODY);
    for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::end(it); it.increment(ec))
        lchown(it->path().c_str(), NOBODY, NOBODY);
}

// Removes a tree that may hold folders without write permission.
void RemoveTree(const std::string& path)
{
    std::error_code ec;
    chmod(path.c_str(), 0755);
    for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::end(it); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0755);
    }
    fs::remove_all(path, ec);
}

std::string Upper(std::string text)
{
    for (char& c : text) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    return text;
}

std::string Lower(std::string text)
{
    for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    return text;
}

// A .LONGNAME value: type 0xFFFD, the text's length, the text.
std::string LongNameValue(const std::string& text)
{
    std::string value = "\xfd\xff";
    value += static_cast<char>(text.size() & 0xFF);
    value += static_cast<char>(text.size() >> 8);
    return value + text;
}

bool UserAttributesWork(const std::string& dir)
{
    const std::string probe = dir + "/probe";
    close(open(probe.c_str(), O_CREAT | O_WRONLY, 0644));
    const bool works = lsetxattr(probe.c_str(), kLongName, "x", 1, 0) == 0;
    unlink(probe.c_str());
    return works;
}


// ---- A seeded tree of awkward entries ------------------------------------

// Bytes of names besides letters and digits: what the report quotes
// (control characters, '\\'), UTF-8, bytes that are no UTF-8 (a lone lead
// byte, 0x80, 0xFF), pattern characters.
const char* const kOddPieces[] = {" ",    "!",    ":",    "-",    "~",        "\\",           "*",
                                  "?",    "[",    "\t",   "\n",   "\x01",     "\x1b",         "\x7f",
                                  "\xc3", "\x80", "\xff", "\xc3\x84", "\xe2\x82\xac"};

// Builds the same tree for the same seed: many folders on up to five
// levels, names equal but for case in one folder, folders the run cannot
// write, odd names (above), leading dots, names of 234 to 255 bytes, and,
// where the file system keeps user attributes, .LONGNAME values.
class TreeMaker {
public:
    TreeMaker(const std::string& top, unsigned seed, bool longNames)
        : top_(top), random_(seed), longNames_(longNames)
    {
    }

    void Build(int entries)
    {
        fs::create_directories(top_);
        // What every tree holds, whatever the seed: a collision of three
        // names and of a file with a folder, a folder the run cannot write,
        // a control character, the longest name.
        for (const char* name : {"ABC", "abc", "Abc", "NOTES.TXT"}) File(std::string("CASE/") + name);
        fs::create_directories(top_ + "/CASE/notes.txt");
        File("LOCKED/INSIDE.TXT");
        File("LOCKED/SUB/DEEP.TXT");
        locked_.push_back("LOCKED");
        // Long names to write in a folder the run cannot write, and on a
        // file it cannot write.
        SetLongName("LOCKED/INSIDE.TXT", LongNameValue("INSIDE.TXT"));
        File("READONLY.TXT");
        SetLongName("READONLY.TXT", LongNameValue("READ ONLY.TXT"));
        readOnly_.push_back("READONLY.TXT");
        File("CTRL\x01\tNAME\n.TXT");
        File(std::string(251, 'L') + ".TXT");

        Names dirs = {""};
        for (int made = 0; made < entries;) {
            const std::string parent = dirs[Pick(dirs.size())];
            const std::string name = Name();
            const std::string rel = parent.empty() ? name : parent + "/" + name;
            if (Exists(rel)) continue;
            made++;
            const long level = parent.empty() ? 0 : std::count(parent.begin(), parent.end(), '/') + 1;
            if (level < 5 && Chance(250)) {
                fs::create_directories(top_ + "/" + rel);
                dirs.push_back(rel);
                if (Chance(80)) locked_.push_back(rel);
            } else {
                File(rel);
                if (Chance(30)) readOnly_.push_back(rel);
                // A name equal but for case beside it.
                const std::string variant = (parent.empty() ? "" : parent + "/") +
                                            (Chance(500) ? Lower(name) : Upper(name));
                if (Chance(120) && !Exists(variant)) {
                    File(variant);
                    made++;
                }
            }
            if (Chance(300)) SetLongName(rel, RandomLongName(name));
        }
        GiveToRunner(top_);
        for (const std::string& rel : readOnly_) chmod((top_ + "/" + rel).c_str(), 0444);
        for (const std::string& rel : locked_) chmod((top_ + "/" + rel).c_str(), 0555);
    }

private:
    bool Chance(unsigned perMille) { return random_() % 1000 < perMille; }
    size_t Pick(size_t n) { return random_() % n; }
    bool Exists(const std::string& rel) const
    {
        struct stat st;
        return lstat((top_ + "/" + rel).c_str(), &st) == 0;
    }
    void File(const std::string& rel)
    {
        fs::create_directories(fs::path(top_ + "/" + rel).parent_path());
        FILE* f = fopen((top_ + "/" + rel).c_str(), "wb");
        ASSERT_TRUE(f) << rel;
        fputs(rel.c_str(), f);
        fclose(f);
    }

    std::string Name()
    {
        if (Chance(30)) return std::string(230 + Pick(22), 'N') + ".TXT";
        std::string name = Chance(50) ? "." : "";
        for (size_t n = 1 + Pick(12); n > 0; n--) {
            const size_t r = Pick(100);
            if (r < 75) {
                name += static_cast<char>('A' + Pick(26));
            } else if (r < 85) {
                name += static_cast<char>('0' + Pick(10));
            } else {
                name += kOddPieces[Pick(std::size(kOddPieces))];
            }
        }
        if (Chance(700)) {
            name += ".";
            for (size_t n = 1 + Pick(3); n > 0; n--) name += static_cast<char>('A' + Pick(26));
        }
        // A fifth in lower case, a tenth in mixed case.
        const size_t style = Pick(10);
        if (style < 2) return Lower(name);
        if (style == 2) {
            for (char& c : name) {
                if (((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && Chance(500)) c ^= 32;
            }
        }
        return name;
    }

    // Mostly the name in another case, now with characters that the
    // replaced name cannot hold, now and then a value to refuse.
    std::string RandomLongName(const std::string& name)
    {
        const size_t r = Pick(100);
        if (r < 5) {
            const char* const odd[] = {"", "..", "DIR/../X"};
            return r == 0 ? "\xfd\xff" : r == 1 ? "\xfd\xff\x01" : LongNameValue(odd[r - 2]);
        }
        std::string text = Upper(name);
        if (r < 50) text += r < 25 ? "?<>|" : " Long: Name*";
        for (char& c : text) {
            if (c >= 'A' && c <= 'Z' && Chance(300)) c ^= 32;
        }
        return LongNameValue(text.substr(0, 255));
    }

    void SetLongName(const std::string& rel, const std::string& value)
    {
        if (longNames_) lsetxattr((top_ + "/" + rel).c_str(), kLongName, value.data(), value.size(), 0);
    }

    std::string top_;
    std::mt19937 random_;
    bool longNames_;
    Names locked_;     // made mode 0555 once filled
    Names readOnly_;   // files made mode 0444
};

// ---- Runs with one and with two workers ----------------------------------

// How a run is given its workers: a word of the command line, or the
// option variable.
struct Workers {
    std::string word;
    std::string variable;
};

// What a user sees of a run: the streams apart and in one file, the exit
// status of each, and the tree each run left.
struct Seen {
    RunResult apart;
    std::string together;
    int togetherStatus = -1;
    Names treeBefore, treeApart, treeTogether;
};

// One row of runs: the words a user types (options and targets, in the
// tree's folder) and the locale.
struct Row {
    Names args;
    std::string locale;
};

std::string Quote(const std::string& word) { return "'" + word + "'"; }

class JobsReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        longNames = UserAttributesWork(scratch.path());
        // Beside the tree: a folder no run can list, and a list file that
        // names it among other targets.
        scratch.Make("noread/HIDDEN.TXT");
        GiveToRunner(scratch.path() + "/noread");
        chmod((scratch.path() + "/noread").c_str(), 0300);
        scratch.Make("list", "../noread/*\n*\nCASE/*\n");
    }

    // Builds the tree of the seed afresh at the same place (the report
    // names absolute paths) and a fresh state folder for the journal.
    void Fresh(unsigned seed)
    {
        RemoveTree(top());
        RemoveTree(state());
        TreeMaker(top(), seed, longNames).Build(300);
        fs::create_directories(state());
        GiveToRunner(state());
    }

    Seen Run(const Row& row, unsigned seed, const Workers& workers)
    {
        Names args = row.args;
        if (!workers.word.empty()) args.insert(args.begin(), workers.word);
        Seen seen;

        Fresh(seed);
        seen.treeBefore = DescribeTree(top());
        RunOptions opts = InFolder(top(), state());
        opts.unprivileged = AsRoot();
        if (!row.locale.empty()) opts.env.push_back({"LC_ALL", row.locale});
        if (!workers.variable.empty()) opts.env.push_back({"ZARNOPT", workers.variable});
        seen.apart = RunZarnBinary(args, opts);
        seen.treeApart = DescribeTree(top());

        Fresh(seed);
        const std::string log = scratch.path() + "/log";
        std::string script = "XDG_STATE_HOME=" + Quote(state());
        if (!workers.variable.empty()) script += " ZARNOPT=" + Quote(workers.variable);
        if (AsRoot()) script += " setpriv --reuid=65534 --regid=65534 --clear-groups --";
        script += " \"$ZARN\"";
        for (const std::string& arg : args) script += " " + Quote(arg);
        script += " >" + Quote(log) + " 2>&1; echo $?";
        const RunResult shell = RunShell(script, top(), row.locale.empty() ? "C" : row.locale);
        seen.together = FileContent(log);
        seen.togetherStatus = shell.out.empty() ? -1 : std::stoi(shell.out);
        seen.treeTogether = DescribeTree(top());
        return seen;
    }

    // Runs the row with one worker and with workers, and compares all
    // that a user sees.
    void Compare(const Row& row, unsigned seed, const Workers& workers)
    {
        std::string what = "seed " + std::to_string(seed) + ":";
        for (const std::string& arg : row.args) what += " " + arg;
        if (!row.locale.empty()) what += " in " + row.locale;
        what += ", workers " + workers.word + workers.variable;

        const Seen one = Run(row, seed, {"--jobs=1", ""});
        const Seen two = Run(row, seed, workers);
        // The fixture shows what it is for: the single run did its work,
        // met failures (failure lines unless quiet), and the same tree was
        // built for both.
        auto has = [&](const char* word) { return std::find(row.args.begin(), row.args.end(), word) != row.args.end(); };
        ASSERT_EQ(one.apart.status, 0) << what << "\n" << one.apart.err;
        if (!has("-q") && !has("-qq")) {
            ASSERT_NE(one.apart.err.find("(Unable to change!)"), std::string::npos) << what << "\n" << one.apart.err;
        }
        const bool check = has("-c");
        EXPECT_EQ(one.treeApart == one.treeBefore, check) << what;
        ASSERT_EQ(one.treeBefore, two.treeBefore) << what;

        EXPECT_EQ(one.apart.out, two.apart.out) << what;
        EXPECT_EQ(one.apart.err, two.apart.err) << what;
        EXPECT_EQ(one.apart.status, two.apart.status) << what;
        EXPECT_EQ(one.together, two.together) << what;
        EXPECT_EQ(one.togetherStatus, two.togetherStatus) << what;
        EXPECT_EQ(one.treeApart, two.treeApart) << what;
        EXPECT_EQ(one.treeTogether, two.treeTogether) << what;
    }

    std::string top() const { return scratch.path() + "/tree"; }
    std::string state() const { return scratch.path() + "/state"; }

    ScratchDir scratch;
    bool longNames = false;
};

}  // namespace

// The report (standard output, standard error, both in one file, the exit
// status) and the tree a run leaves are the same with two workers as with
// one, for every kind of run.
TEST_F(JobsReport, TwoWorkersReportAsOne)
{
    const Row rows[] = {
        // Every name, and the kinds of report.
        {{"-r", "-a", "*"}, ""},
        {{"-r", "-a", "-c", "*"}, ""},
        {{"-r", "-a", "-q", "*"}, ""},
        {{"-r", "-a", "-qq", "*"}, ""},
        {{"-r", "-a", "*"}, "C.UTF-8"},
        // Other cases, forced, folders only.
        {{"-r", "-u", "-a", "*"}, ""},
        {{"-r", "-f", "-a", "*"}, ""},
        {{"-r", "-mm", "*"}, ""},
        {{"-r", "-d", "*"}, ""},
        // Exclusions and a list file (which names a folder nobody can list).
        {{"-r", "-a", "*", "-x", "*.TXT", "CASE", "L*"}, ""},
        {{"-r", "-a", "@../list"}, ""},
    };
    // Each row on the tree of one of three seeds, in turn.
    for (size_t i = 0; i < std::size(rows); i++) Compare(rows[i], 1 + i % 3, {"--jobs=2", ""});
}

// The same with .LONGNAME values: the value only, both, the name replaced
// by the value, with and without a case change, and checked only.
TEST_F(JobsReport, TwoWorkersReportLongNamesAsOne)
{
    if (!longNames) GTEST_SKIP() << "no user extended attributes in " << scratch.path();
    const Row rows[] = {
        {{"-r", "-a", "-L", "*"}, ""},
        {{"-r", "-a", "-L+", "*"}, ""},
        {{"-r", "-L!", "*"}, ""},
        {{"-r", "-a", "-L!+", "*"}, ""},
        {{"-r", "-a", "-c", "-L+", "*"}, ""},
    };
    for (size_t i = 0; i < std::size(rows); i++) Compare(rows[i], 1 + i % 3, {"--jobs=2", ""});
}

// Long names read by two workers at once, in many folders: each entry is
// renamed to its own long name (-L!) or gets its own value back converted
// (-L), never one read for an entry elsewhere.
TEST(JobsLongNames, EachEntryGetsItsOwnLongName)
{
    ScratchDir probe;
    if (!UserAttributesWork(probe.path())) GTEST_SKIP() << "no user extended attributes in " << probe.path();
    for (const char* mode : {"-L!", "-L"}) {
        ScratchDir dir, state;
        Names texts;
        for (int d = 0; d < 40; d++) {
            for (int f = 0; f < 30; f++) {
                char rel[32], text[64];
                snprintf(rel, sizeof rel, "D%02d/F%02d.TXT", d, f);
                snprintf(text, sizeof text, "LONG NAME OF D%02d F%02d.TXT", d, f);
                dir.Make(rel, rel);
                const std::string value = LongNameValue(text);
                ASSERT_EQ(lsetxattr((dir.path() + "/" + rel).c_str(), kLongName, value.data(), value.size(), 0), 0);
                texts.push_back(rel);
            }
        }
        const RunResult r = RunZarnBinary({"--jobs=2", "-qq", "-r", mode, "*"}, InFolder(dir.path(), state.path()));
        EXPECT_EQ(r.status, 0) << mode << "\n" << r.err;
        Names wrong;
        for (const std::string& rel : texts) {
            const std::string folder = rel.substr(0, 3);
            const std::string text = "LONG NAME OF " + folder + " " + rel.substr(4);
            if (std::string(mode) == "-L!") {
                if (FileContent(dir.path() + "/" + folder + "/" + text) != rel) wrong.push_back(rel);
            } else {
                char value[256];
                const ssize_t len = lgetxattr((dir.path() + "/" + rel).c_str(), kLongName, value, sizeof value);
                if (std::string(value, len > 0 ? static_cast<size_t>(len) : 0) != LongNameValue(Lower(text)))
                    wrong.push_back(rel + ": " + std::string(value + 4, len > 4 ? static_cast<size_t>(len - 4) : 0));
            }
        }
        EXPECT_EQ(wrong, Names{}) << mode;
    }
}

// Workers given by the option variable, and more workers than folders.
TEST_F(JobsReport, WorkersFromTheOptionVariableAndManyWorkersReportAsOne)
{
    const Row row = {{"-r", "-a", "*"}, ""};
    Compare(row, 4, {"", "--jobs=2"});
    Compare(row, 4, {"--jobs=64", ""});
}

// Only 1 to 64 workers are taken; anything else is refused before any
// rename, on the command line as in the option variable.
TEST(JobsOption, CountsOutsideOneToSixtyFourAreRefused)
{
    struct Case {
        const char* word;
        bool fromVariable;
        int status;
    };
    const Case cases[] = {
        {"--jobs=1", false, 0},     {"--jobs=64", false, 0},   {"--jobs=2", true, 0},
        {"--jobs=0", false, 1},     {"--jobs=65", false, 1},   {"--jobs=-1", false, 1},
        {"--jobs=", false, 1},      {"--jobs=two", false, 1},  {"--jobs=2x", false, 1},
        {"--jobs=0", true, 1},      {"--jobs=99999999999999999999", false, 1},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        dir.Make("A.TXT");
        RunOptions opts;
        opts.cwd = dir.path();
        Names args = {"-qq", "*"};
        if (c.fromVariable) {
            opts.env.push_back({"ZARNOPT", c.word});
        } else {
            args.insert(args.begin(), c.word);
        }
        const RunResult r = RunZarnBinary(args, opts);
        EXPECT_EQ(r.status, c.status) << c.word << (c.fromVariable ? " in ZARNOPT\n" : "\n") << r.err;
        EXPECT_EQ(dir.List(), Names{c.status == 0 ? "a.txt" : "A.TXT"}) << c.word;
        if (c.status != 0) {
            EXPECT_NE(r.err, "") << c.word;
        }
    }
}

// ---- Stop signals and kills ------------------------------------------------

namespace {

// A tree of folders on two levels, each holding files, all names in
// upper case; a file holds its path.
Names MakeFolderTree(const ScratchDir& dir, int top, int below, int files)
{
    for (int t = 0; t < top; t++) {
        for (int b = 0; b <= below; b++) {
            char folder[32];
            if (b == 0) {
                snprintf(folder, sizeof folder, "DIR%02d", t);
            } else {
                snprintf(folder, sizeof folder, "DIR%02d/SUB%02d", t, b);
            }
            mkdir((dir.path() + "/" + folder).c_str(), 0755);
            for (int f = 0; f < files; f++) {
                char name[64];
                snprintf(name, sizeof name, "%s/F%05d.TXT", folder, f);
                const int fd = open((dir.path() + "/" + name).c_str(), O_CREAT | O_WRONLY, 0644);
                EXPECT_GE(fd, 0);
                EXPECT_EQ(write(fd, name, strlen(name)), static_cast<ssize_t>(strlen(name)));
                close(fd);
            }
        }
    }
    return dir.Tree();
}

// Every file below dir holds its path in upper case, whatever case its
// folders and name have now.
void ExpectContentsFollowNames(const ScratchDir& dir, const std::string& what)
{
    for (const std::string& rel : dir.Tree()) {
        if (rel.back() == '/') continue;
        ASSERT_EQ(FileContent(dir.path() + "/" + rel), Upper(rel)) << what;
    }
}

Names Lowered(const Names& tree)
{
    Names out;
    for (const std::string& rel : tree) out.push_back(Lower(rel));
    std::sort(out.begin(), out.end());
    return out;
}

// The changes a report of a run of -l names, as paths below top: the
// folder of the header line ("/TOP/DIR/*") and the new name of each
// change line.
Names ReportedPaths(const std::string& out, const std::string& top)
{
    Names paths;
    std::string folder;
    for (const std::string& line : Lines(out)) {
        if (line.size() > 2 && line[0] == '/' && line.compare(line.size() - 2, 2, "/*") == 0) {
            folder = line.substr(0, line.size() - 1);
            folder = folder.size() > top.size() + 1 ? folder.substr(top.size() + 1) : "";
            continue;
        }
        const size_t arrow = line.find(" => ");
        if (arrow != std::string::npos) paths.push_back(folder + line.substr(arrow + 4));
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

}  // namespace

// A stop signal in the middle of a run with two workers: the status is 128
// plus the signal, the summary is printed, every change line names a
// rename made on disk and every rename made has its line, nothing is left
// under a temporary name, and --undo gives back the tree.
TEST(JobsStop, StopSignalReportsEveryRenameMadeAndNothingElse)
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        ScratchDir dir, state;
        // 30 folders of 400 files: far more report than a pipe holds.
        const Names before = MakeFolderTree(dir, 10, 2, 400);
        ZarnChild child = StartZarn({"--jobs=2", "-r", "-l", "*"}, dir.path(), state.path());
        // Renames have begun; the report soon waits on the full pipe.
        std::string out = ReadFrom(child.out, 8192);
        kill(child.pid, sig);
        out += ReadFrom(child.out);
        const std::string err = ReadFrom(child.err);
        const int status = WaitFor(child.pid);
        close(child.out);
        close(child.err);

        ASSERT_TRUE(WIFEXITED(status)) << "signal " << sig << ", status " << status << "\n" << err;
        EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
        const char* names[] = {"", "SIGHUP", "SIGINT", "", "", "", "", "", "", "", "", "", "", "", "", "SIGTERM"};
        EXPECT_EQ(err, std::string("zarn: interrupted by ") + names[sig] + "\n");

        Names renamed;
        for (const std::string& rel : dir.Tree()) {
            const std::string name = rel.substr(rel.rfind('/', rel.size() - 2) + 1);
            EXPECT_NE(name.rfind(".zarn-", 0), 0u) << "left under a temporary name: " << rel;
            if (name[0] == 'f') renamed.push_back(rel);
        }
        EXPECT_GT(renamed.size(), 0u) << "signal " << sig;
        EXPECT_LT(renamed.size(), 10u * 3 * 400) << "signal " << sig << ": the run was not cut short";
        EXPECT_EQ(ReportedPaths(out, dir.RealPath()), renamed) << "signal " << sig;
        const std::string summary = "\n TOTAL " + std::to_string(renamed.size()) + " name(s) have been converted.\n";
        EXPECT_TRUE(out.size() >= summary.size() &&
                    out.compare(out.size() - summary.size(), summary.size(), summary) == 0)
            << "signal " << sig << "\n" << out.substr(out.size() > 300 ? out.size() - 300 : 0);

        const RunResult undo = RunZarnBinary({"-qq", "--undo"}, InFolder(dir.path(), state.path()));
        EXPECT_EQ(undo.status, 0) << undo.err;
        EXPECT_EQ(dir.Tree(), before) << "signal " << sig;
        ExpectContentsFollowNames(dir, "after the undo");
    }
}

// A run with two workers killed at any instant (folders renamed while
// their files are, too): the next run finishes the job, or --undo gives
// back the tree as it was; either way every entry holds its own data and
// nothing is left under a temporary name.
TEST(JobsKill, AKilledRunIsFinishedByTheNextOrUndone)
{
    const Names run = {"--jobs=2", "-qq", "-a", "-r", "*"};
    // The kills fall within the time a whole run takes with this build
    // (far longer under a sanitizer), so that most land in the middle.
    long wholeMs;
    {
        ScratchDir dir, state;
        MakeFolderTree(dir, 8, 5, 100);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(RunZarnBinary(run, InFolder(dir.path(), state.path())).status, 0);
        wholeMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    }
    std::mt19937 random(11);
    int kills = 0;
    for (int round = 0; round < 40 && kills < 10; round++) {
        ScratchDir dir, state;
        const Names before = MakeFolderTree(dir, 8, 5, 100);
        // timeout kills the run at a point of its own; a run that ends
        // first has done the whole job (124: it ended as the time ran out).
        // In the foreground it kills zarn alone and waits for it.
        const long ms = 1 + static_cast<long>(random() % static_cast<unsigned long>(std::max(wholeMs, 2L)));
        char after[32];
        snprintf(after, sizeof after, "%ld.%03ld", ms / 1000, ms % 1000);
        Names argv = {"timeout", "--foreground", "-s", "KILL", after, ZARN_BINARY};
        argv.insert(argv.end(), run.begin(), run.end());
        const RunResult cut = RunProcess("/usr/bin/timeout", argv,
                                         {"PATH=/usr/bin:/bin", "XDG_STATE_HOME=" + state.path()}, dir.path());
        ASSERT_TRUE(cut.status == 0 || cut.status == 124 || cut.status == 137) << cut.status << cut.err;
        bool undo = false;
        if (cut.status == 137) {
            kills++;
            undo = kills % 2 == 0;
            const RunResult next = RunZarnBinary(undo ? Names{"-qq", "--undo"} : run, InFolder(dir.path(), state.path()));
            // Killed before its first step, a run leaves nothing to undo
            // (and the tree as it was, which is checked below).
            const bool nothingToUndo = undo && next.status == 2 && next.err.find("no journal to undo") != std::string::npos;
            ASSERT_TRUE(next.status == 0 || nothingToUndo) << next.status << next.err;
        }
        const std::string what = "round " + std::to_string(round) + " killed after " + after +
                                 (cut.status != 137 ? " (had ended)" : undo ? ", then --undo" : ", then a run");
        ASSERT_EQ(dir.Tree(), undo ? before : Lowered(before)) << what;
        ExpectContentsFollowNames(dir, what);
    }
    EXPECT_EQ(kills, 10);
}

// ---- The data-safety suite with workers --------------------------------------

namespace {

RunResult RunSafetyScript(const Names& args)
{
    Names argv = {"python3", ZARN_SOURCE_DIR "/tools/safety/safety.py"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {"--zarn", ZARN_BINARY, "--jobs", "2"});
    // The mkfs and mount tools are in the sbin folders.
    return RunProcess("/usr/bin/python3", argv,
                      {"PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"}, "");
}

// The script says "skip" for what this machine cannot do (no way to mount
// an image); a run where only some option sets skipped still ran the others.
bool Skipped(const RunResult& r)
{
    const std::string& out = r.out;
    const bool anySkip = out.rfind("skip", 0) == 0 || out.find("\nskip") != std::string::npos;
    const bool anyRun = out.rfind("ok", 0) == 0 || out.find("\nok") != std::string::npos;
    return r.status == 0 && anySkip && !anyRun;
}

}  // namespace

// Every option set on seeded trees of awkward entries: nothing lost,
// overwritten, renamed beyond case or reached through a link; every
// reported change on disk; as the tree's unprivileged owner too.
TEST(JobsSafety, EveryOptionSetKeepsEveryEntry)
{
    Names runs[] = {{"check", "--size", "150", "--seed", "11"},
                    {"check", "--size", "150", "--seed", "12", "--unprivileged", "--sets",
                     "lower_all,long_and_real,long_replace_all"}};
    for (const Names& args : runs) {
        if (std::find(args.begin(), args.end(), "--unprivileged") != args.end() &&
            (!AsRoot() || access("/usr/bin/setpriv", X_OK) != 0))
            continue;
        const RunResult r = RunSafetyScript(args);
        if (Skipped(r)) GTEST_SKIP() << r.out;
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    }
}

// A stop signal at random points of a converting run over many folders
// (folders renamed too): status 128 plus the signal, every change line on
// disk and the summary counting them; on a file system that ignores case
// too, where a stop must not leave an entry under its temporary name.
TEST(JobsSafety, StoppedRunsReportEveryRenameMade)
{
    const Names runs[] = {
        {"stop", "--size", "3000", "--kills", "3", "--seed", "16"},
        {"stop", "--exfat", "--size", "2000", "--kills", "3", "--seed", "17"},
    };
    for (const Names& args : runs) {
        const RunResult r = RunSafetyScript(args);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        // The first always runs: the other only adds to it.
        if (Skipped(r)) std::cout << r.out;
    }
}

// Killed at random points of a converting run, each followed by one more
// run, which must finish the job: on this file system, and on file systems
// that ignore case, where a case change goes through a temporary name that
// the next run puts back.
TEST(JobsSafety, KilledRunsAreFinishedByTheNext)
{
    const Names runs[] = {
        {"kill", "--size", "3000", "--kills", "4", "--seed", "13"},
        {"kill", "--ntfs", "--size", "400", "--kills", "4", "--seed", "14"},
        {"kill", "--exfat", "--size", "1000", "--kills", "2", "--seed", "15"},
    };
    std::string skipped;
    for (const Names& args : runs) {
        const RunResult r = RunSafetyScript(args);
        if (Skipped(r)) {
            skipped += r.out;
            continue;
        }
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    }
    // The first always runs: the others only add to it.
    if (!skipped.empty()) std::cout << skipped;
}
