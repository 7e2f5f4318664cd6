// Helpers for end-to-end tests: run the built zarn binary in a scratch
// directory and capture what it prints.
#pragma once

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "front/options.h"
#include "run/error_exit.h"

struct RunResult {
    std::string out;   // standard output
    std::string err;   // standard error
    int status;        // exit status, or 128 + signal number
};

struct RunOptions {
    std::string cwd;                                         // "" keeps the current one
    std::vector<std::pair<std::string, std::string>> env;    // set (value) in a clean environment
    bool unprivileged = false;                               // run as uid/gid 65534
    std::string argv0;                                       // "" uses the binary's path
};

// Runs zarn with args.  The environment holds only PATH, LC_ALL=C (unless
// opts.env names LC_ALL), the variables of opts.env and, unless those name
// XDG_STATE_HOME or HOME, XDG_STATE_HOME=TestStateHome(); standard input is
// /dev/null.
RunResult RunZarnBinary(const std::vector<std::string>& args, const RunOptions& opts = {});

// Options for a run in folder cwd that keeps its journals below stateHome.
RunOptions InFolder(const std::string& cwd, const std::string& stateHome);

// Every entry below top, one line each, in name order: its path, kind and
// mode, its content or link text, and every extended attribute with its
// value.  Two trees left alike describe alike.
std::vector<std::string> DescribeTree(const std::string& top);

// The bytes of the file at path ("" when it cannot be read).
std::string FileContent(const std::string& path);

// Runs the program at path with argv and env (each "NAME=value", nothing
// else) in directory cwd ("" for this one), standard input /dev/null, and
// collects both output streams and the exit status (128 + the signal for
// a killed process).
RunResult RunProcess(const std::string& path, std::vector<std::string> argv,
                     std::vector<std::string> env, const std::string& cwd);

// A directory of this test process (removed at its exit) that runs keep
// their journals in: zarn's state directory is its subdirectory zarn/.
const std::string& TestStateHome();

// zarn started with its standard output and standard error on pipes that
// the test reads when it chooses (standard output on stdoutFd instead,
// when that is given); journals go below stateHome.  pid is -1 when it
// could not be started.
struct ZarnChild {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
};
ZarnChild StartZarn(const std::vector<std::string>& args, const std::string& cwd,
                    const std::string& stateHome, int stdoutFd = -1);

// Reads fd until at least want bytes came, or to its end when want is 0.
std::string ReadFrom(int fd, size_t want = 0);

// The wait status of the child pid, once it has ended.
int WaitFor(pid_t pid);

// Standard output without the banner line that opens it.
std::string AfterBanner(const std::string& out);

// Runs ParseOptions on the words after a program name "zarn" and returns
// what it returns; the argument vector lives until the next call, as the
// options may point into it.  The caller frees the name lists.
ParsedOptions ParseWords(const std::vector<std::string>& words);

// A scratch directory (mode 0755, so an unprivileged run can reach it)
// removed with its contents when the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    // The directory as the system spells it (symbolic links resolved), as
    // zarn reports it.
    std::string RealPath() const;
    // Creates a file (with content) or, for a name ending in '/', a directory;
    // parent directories are made as needed.
    void Make(const std::string& relative, const std::string& content = "") const;
    // The names in a directory, sorted bytewise.
    std::vector<std::string> List(const std::string& relative = "") const;
    // Every path below the directory, '/'-joined, directories with a
    // trailing '/', sorted bytewise.
    std::vector<std::string> Tree() const;

private:
    std::string path_;
};

// The lines of the newest journal in the zarn folder of state, a run's
// state folder (none when it holds no journal).
std::vector<std::string> NewestJournalLines(const ScratchDir& state);
