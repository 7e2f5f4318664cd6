// Pipe to a command, for the help screen's pager.  A command of plain words
// ("less", "less -R", "/usr/bin/most") is started directly, so that one
// that cannot be started (not installed, not executable) is known before
// anything is written to it; /bin/sh would start either way and only say
// so on standard error, and the help would be lost.  Any other command line
// (quotes, variables, redirections, pipelines) is run by /bin/sh as ever.
#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// The pager started directly, whose process Close waits for; there is one
// pager at most in a run.
static FILE* started = nullptr;
static pid_t startedPid = -1;

static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// A byte that /bin/sh takes as itself anywhere in a word.
static bool IsPlain(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && strchr("-_./+,:%@=", c) != nullptr);
}

// The shell's reserved words and the builtins that have no program of the
// same name: as a command's first word, /bin/sh reads them itself.
static const char* const SHELL_WORDS[] = {
    ".",     ":",      "alias",  "bg",     "break", "case",     "cd",     "chdir", "command",
    "continue", "do",  "done",   "elif",   "else",  "esac",     "eval",   "exec",  "exit",
    "export", "fg",    "fi",     "for",    "getopts", "hash",   "if",     "in",    "jobs",
    "local", "read",   "readonly", "return", "set",  "shift",    "then",   "times", "trap",
    "type",  "ulimit", "umask",  "unalias", "unset", "until",   "wait",   "while",
};

// The words of command when /bin/sh would run it as a plain command line:
// blank-separated words of plain bytes, the first of them neither an
// assignment nor a word the shell reads itself.  Empty otherwise.
static std::vector<std::string> PlainWords(const char* command)
{
    std::vector<std::string> words;
    for (const char* p = command; *p;) {
        if (IsBlank(*p)) {
            p++;
            continue;
        }
        std::string word;
        for (; *p && !IsBlank(*p); p++) {
            if (!IsPlain(*p)) return {};
            word += *p;
        }
        words.push_back(word);
    }
    if (words.empty() || words[0].find('=') != std::string::npos) return {};
    for (const char* shellWord : SHELL_WORDS) {
        if (words[0] == shellWord) return {};
    }
    return words;
}

static int ThroughShell(const char* command, FILE** pipe)
{
    errno = 0;
    *pipe = popen(command, "w");
    if (*pipe) return 0;
    return errno > 0 ? -errno : PERR_NO_MEMORY;
}

static int LinuxOpenWrite(const char* command, FILE** pipe)
{
    *pipe = nullptr;
    std::vector<std::string> words = PlainWords(command);
    if (words.empty()) return ThroughShell(command, pipe);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -errno;
    posix_spawn_file_actions_t actions;
    int err = posix_spawn_file_actions_init(&actions);
    if (err == 0) {
        err = posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        pid_t pid = -1;
        if (err == 0) err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (err == 0) startedPid = pid;
    }
    close(fds[0]);
    if (err != 0) {
        close(fds[1]);
        // A file without "#!" that the shell would run as a script of its own.
        if (err == ENOEXEC) return ThroughShell(command, pipe);
        return -err;
    }
    started = fdopen(fds[1], "w");
    if (!started) {
        err = errno;
        close(fds[1]);
        waitpid(startedPid, nullptr, 0);
        return -err;
    }
    *pipe = started;
    return 0;
}

static int LinuxClose(FILE* pipe)
{
    if (pipe != started) return pclose(pipe);
    fclose(pipe);
    started = nullptr;
    int status = -1;
    while (waitpid(startedPid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

const PipeOps linuxPipeOps = {LinuxOpenWrite, LinuxClose};
