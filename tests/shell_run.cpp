#include "shell_run.h"

#include <cerrno>
#include <clocale>
#include <fcntl.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

RunResult RunShell(const std::string& script, const std::string& cwd, const std::string& locale)
{
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> argvStore = {"/bin/bash", "-c", script};
    std::vector<std::string> envStore = {"PATH=/usr/local/bin:/usr/bin:/bin", "LC_ALL=" + locale,
                                         std::string("ZARN=") + ZARN_BINARY,
                                         "XDG_STATE_HOME=" + TestStateHome()};
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        std::vector<char*> argv;
        for (auto& s : argvStore) argv.push_back(s.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& s : envStore) envp.push_back(s.data());
        envp.push_back(nullptr);
        int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        execve(argvStore[0].c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    RunResult result{"", "", -1};
    ReadPipes(outPipe[0], errPipe[0], result.out, result.err);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

bool HaveLocale(const std::string& locale)
{
    std::string old = setlocale(LC_CTYPE, nullptr);
    bool have = setlocale(LC_CTYPE, locale.c_str()) != nullptr;
    setlocale(LC_CTYPE, old.c_str());
    return have;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}
