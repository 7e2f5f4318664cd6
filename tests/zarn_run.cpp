/*
 * Runs the zarn binary as a child process for the end-to-end tests and makes, lists and describes
 * the temporary folders it works on. A blocking run goes from RunZarnBinary, which builds the
 * arguments and environment, to RunProcess, which forks, drains both output pipes and only then
 * reaps the child. StartZarn instead returns while zarn still runs, and its caller reads with
 * ReadFrom and reaps with WaitFor. Children get only the environment built here, so settings of
 * the user's shell do not leak in. Runs that name no state folder share the one of TestStateHome.
 */
#include "zarn_run.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <climits>
#include <poll.h>
#include <stdexcept>
#include <sstream>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <sys/wait.h>
#include <unistd.h>

#include "front/options.h"

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a comparison with "" does not prove
// that the file exists.
std::string FileContent(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text;
}

std::vector<std::string> NewestJournalLines(const ScratchDir& state)
{
    std::vector<std::string> names = state.List("zarn");
    std::vector<std::string> lines;
    if (names.empty()) return lines;
    // List sorts by name, so the last name is the newest journal only while the numbers are
    // zero-padded to one width, as in 0000000001.journal.
    std::istringstream text(FileContent(state.path() + "/zarn/" + names.back()));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

// Reads both pipes side by side until each ends, and closes them. Reading one to its end first
// could hang: a child that fills the other pipe blocks and never closes the first.
static void ReadPipes(int outFd, int errFd, std::string& out, std::string& err)
{
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    int open = 2;
    char buf[65536];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; i++) {
            // poll skips negative descriptors, which is how a finished pipe drops out. POLLHUP has
            // to count as ready, since a closed pipe with nothing left in it may report that
            // alone.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? out : err).append(buf, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                open--;
            }
        }
    }
}

const std::string& TestStateHome()
{
    // Never destroyed, so that the exit handler that removes it can name it.
    static const std::string* dir = [] {
        char templ[] = "/tmp/zarn-state-XXXXXX";
        if (!mkdtemp(templ)) throw std::runtime_error("mkdtemp");
        // Reachable by a run as another user, which then cannot write it.
        chmod(templ, 0755);
        // The handler runs at a normal exit, when the static is long set, so calling TestStateHome
        // again only returns the name.
        atexit([] {
            std::error_code ec;
            fs::remove_all(TestStateHome(), ec);
        });
        return new std::string(templ);
    }();
    return *dir;
}

// Blocks until the child has ended and every holder of its output pipes has closed them. The
// environment given is the whole one; nothing is inherited. Status 126 means that cwd could not be
// entered, 127 that execve failed.
RunResult RunProcess(const std::string& path, std::vector<std::string> argv,
                     std::vector<std::string> env, const std::string& cwd)
{
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        std::vector<char*> args;
        for (auto& s : argv) args.push_back(s.data());
        args.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);
        int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        // _exit, not exit: the forked copy also holds the parent's exit handlers, and running them
        // would remove the state folder the test process still uses.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        execve(path.c_str(), args.data(), envp.data());
        _exit(127);
    }
    // The parent must drop its own write ends, or the pipes would never report their end and
    // ReadPipes would wait forever.
    close(outPipe[1]);
    close(errPipe[1]);
    RunResult result{"", "", -1};
    // Drained before waitpid, because a child blocked on a full pipe would never exit.
    ReadPipes(outPipe[0], errPipe[0], result.out, result.err);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by a signal is given as a shell gives it: SIGKILL is 9, so 128 + 9 = 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

RunResult RunZarnBinary(const std::vector<std::string>& args, const RunOptions& opts)
{
    std::string binary = ZARN_BINARY;
    std::vector<std::string> argvStore;
    if (opts.unprivileged) {
        // setpriv becomes the program started and zarn its argument; the "--" keeps zarn's own
        // options from being read as setpriv's.
        argvStore = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    }
    argvStore.push_back(binary);
    // An argv0 of our choosing still runs the real binary.
    if (!opts.argv0.empty() && !opts.unprivileged) argvStore.back() = opts.argv0;
    for (const auto& a : args) argvStore.push_back(a);
    // A locale of the test's own replaces the C locale (the first of two
    // equal names would win).
    bool ownLocale = false;
    bool ownState = false;
    for (const auto& kv : opts.env) {
        ownLocale = ownLocale || kv.first == "LC_ALL";
        // HOME counts too: with XDG_STATE_HOME added beside it, a test of the fallback to HOME
        // would not reach that fallback.
        ownState = ownState || kv.first == "XDG_STATE_HOME" || kv.first == "HOME";
    }
    std::vector<std::string> envStore = {"PATH=/usr/local/bin:/usr/bin:/bin"};
    if (!ownLocale) envStore.push_back("LC_ALL=C");
    for (const auto& [k, v] : opts.env) envStore.push_back(k + "=" + v);
    // Journals go to a directory of this test process, never into a home.
    if (!ownState) envStore.push_back("XDG_STATE_HOME=" + TestStateHome());
    const std::string path = opts.unprivileged ? argvStore[0] : binary;
    return RunProcess(path, std::move(argvStore), std::move(envStore), opts.cwd);
}

ScratchDir::ScratchDir()
{
    char templ[] = "/tmp/zarn-test-XXXXXX";
    if (!mkdtemp(templ)) throw std::runtime_error("mkdtemp");
    // mkdtemp makes the folder with mode 0700, which a run as another user could not enter.
    chmod(templ, 0755);
    path_ = templ;
}

ScratchDir::~ScratchDir()
{
    std::error_code ec;
    // Restore write permission first so that read-only fixtures can go.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it); it.increment(ec)) {
        // The iterator enters a folder only on the next increment, so the mode is restored before
        // the entries are read. Links are left out because chmod follows them and would change a
        // folder outside this one.
        if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0755);
    }
    chmod(path_.c_str(), 0755);
    fs::remove_all(path_, ec);
}

// A trailing slash asks for a folder: "zarn/" makes one, "zarn/x" makes a file in it. Missing
// parents are made, and an existing file is overwritten.
void ScratchDir::Make(const std::string& relative, const std::string& content) const
{
    fs::path full = fs::path(path_) / relative;
    if (!relative.empty() && relative.back() == '/') {
        fs::create_directories(full);
        return;
    }
    fs::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary) << content;
}

// Gives one level only, sorted. A folder that is missing or cannot be listed gives the same empty
// result as an empty one, so a test must restore the mode before it trusts that result.
std::vector<std::string> ScratchDir::List(const std::string& relative) const
{
    std::vector<std::string> names;
    DIR* d = opendir((path_ + "/" + relative).c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// Folders end in a slash, as in "SUB/" and "SUB/FILE.TXT". A link to a folder is listed without
// one and is not entered.
std::vector<std::string> ScratchDir::Tree() const
{
    std::vector<std::string> all;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it); it.increment(ec)) {
        std::string rel = fs::relative(it->path(), path_).string();
        if (it->is_directory(ec) && !it->is_symlink(ec)) rel += "/";
        all.push_back(rel);
    }
    std::sort(all.begin(), all.end());
    return all;
}

std::string ScratchDir::RealPath() const
{
    char buf[PATH_MAX];
    return realpath(path_.c_str(), buf) ? std::string(buf) : path_;
}

// Drops a leading empty line and the line after it: "\nbanner\nrest" gives "rest". Output that
// does not start with a newline comes back unchanged.
std::string AfterBanner(const std::string& out)
{
    if (out.rfind("\n", 0) != 0) return out;
    size_t end = out.find('\n', 1);
    return end == std::string::npos ? out : out.substr(end + 1);
}

ParsedOptions ParseWords(const std::vector<std::string>& words)
{
    // Static, so that pointers into argv stay valid after the return, until the next call refills
    // both vectors. argv is filled only once store is complete, since growth would move the
    // strings.
    static std::vector<std::string> store;
    static std::vector<char*> argv;
    store = {"zarn"};
    store.insert(store.end(), words.begin(), words.end());
    argv.clear();
    for (auto& s : store) argv.push_back(s.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(store.size());
    return ParseOptions(argc, argv.data());
}

// Naming XDG_STATE_HOME here makes RunZarnBinary leave out the shared state folder, so the test
// sees only its own journals.
RunOptions InFolder(const std::string& cwd, const std::string& stateHome)
{
    RunOptions opts;
    opts.cwd = cwd;
    opts.env = {{"XDG_STATE_HOME", stateHome}};
    return opts;
}

// Every entry below top, one line each: its path, kind and mode, its
// content or link text, and every extended attribute with its value.
static void DescribeBelow(const std::string& top, const std::string& rel, std::vector<std::string>* out)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(top + rel, ec)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = top + rel + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        std::ostringstream line;
        // The octal mode includes the file type: a regular file of mode 0644 shows as 100644.
        line << rel << "/" << name << " " << std::oct << st.st_mode << " ";
        if (S_ISREG(st.st_mode)) line << FileContent(path);
        if (S_ISLNK(st.st_mode)) line << fs::read_symlink(path, ec).string();
        char list[4096];
        ssize_t n = llistxattr(path.c_str(), list, sizeof list);
        std::vector<std::string> attrs;
        // The list holds names that each end in a zero byte, so i moves by the length plus one. A
        // failed call gives -1, and the loop then adds nothing.
        for (ssize_t i = 0; i < n; i += static_cast<ssize_t>(strlen(list + i)) + 1) attrs.push_back(list + i);
        std::sort(attrs.begin(), attrs.end());
        for (const std::string& attr : attrs) {
            char value[65536];
            ssize_t len = lgetxattr(path.c_str(), attr.c_str(), value, sizeof value);
            line << " [" << attr << "=" << std::string(value, len > 0 ? static_cast<size_t>(len) : 0) << "]";
        }
        out->push_back(line.str());
        // The mode comes from lstat, so a link to a folder is not followed and cannot lead the
        // recursion in a circle.
        if (S_ISDIR(st.st_mode)) DescribeBelow(top, rel + "/" + name, out);
    }
}

std::vector<std::string> DescribeTree(const std::string& top)
{
    std::vector<std::string> out;
    DescribeBelow(top, "", &out);
    return out;
}

// The caller owns the pid and both read ends. With stdoutFd of 0 or more, zarn's standard output
// goes there and none of it reaches child.out.
ZarnChild StartZarn(const std::vector<std::string>& args, const std::string& cwd,
                    const std::string& stateHome, int stdoutFd)
{
    ZarnChild child;
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0) return child;
    if (pipe(errPipe) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return child;
    }
    // Made before the fork: the child only execs.
    std::vector<std::string> store = {ZARN_BINARY};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : store) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::string state = "XDG_STATE_HOME=" + stateHome;
    char path[] = "PATH=/usr/bin:/bin";
    char locale[] = "LC_ALL=C";
    char* envp[] = {path, locale, state.data(), nullptr};
    child.pid = fork();
    if (child.pid == 0) {
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, 0);
        dup2(stdoutFd >= 0 ? stdoutFd : outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        execve(store[0].c_str(), argv.data(), envp);
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    child.out = outPipe[0];
    child.err = errPipe[0];
    return child;
}

// With want 0 it reads to the end. Otherwise it stops once want bytes are there, but may return
// more: with want 10 and 300 bytes waiting, one read can take all 300. An early end gives fewer.
std::string ReadFrom(int fd, size_t want)
{
    std::string text;
    char buf[65536];
    while (want == 0 || text.size() < want) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    return text;
}

// Returns the raw wait status, unlike RunResult.status, so callers need WIFEXITED, WEXITSTATUS or
// WTERMSIG to read it.
int WaitFor(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}
