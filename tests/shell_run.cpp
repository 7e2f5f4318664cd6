/*
 * Helpers for shell-driven tests: one hands a bash script to RunProcess, the others probe for a
 * locale and split captured text.
 */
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
    // XDG_STATE_HOME is passed too, pointing zarn's state at TestStateHome().
    return RunProcess("/bin/bash", {"/bin/bash", "-c", script},
                      {"PATH=/usr/local/bin:/usr/bin:/bin", "LC_ALL=" + locale,
                       std::string("ZARN=") + ZARN_BINARY, "XDG_STATE_HOME=" + TestStateHome()},
                      cwd);
}

bool HaveLocale(const std::string& locale)
{
    // Copied, since the next setlocale call may overwrite the returned string, which is needed to
    // restore LC_CTYPE.
    std::string old = setlocale(LC_CTYPE, nullptr);
    bool have = setlocale(LC_CTYPE, locale.c_str()) != nullptr;
    setlocale(LC_CTYPE, old.c_str());
    return have;
}

std::vector<std::string> Lines(const std::string& text)
{
    // A final line end adds no empty entry: "a\n\nb\n" gives "a", "", "b".
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}
