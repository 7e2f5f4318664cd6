// Runs a bash script for end-to-end tests that need the shell's own
// plumbing: redirections, pipelines, ignored signals, a chosen locale.
#pragma once

#include <string>
#include <vector>

#include "zarn_run.h"

// Runs script with bash in directory cwd.  The environment holds only PATH,
// LC_ALL=locale and ZARN, the path of the built binary (scripts run it as
// "$ZARN").  Standard input is /dev/null; standard output and standard
// error of the script are captured apart.
RunResult RunShell(const std::string& script, const std::string& cwd,
                   const std::string& locale = "C");

// Whether the system has the locale, for tests that skip without it.
bool HaveLocale(const std::string& locale);

// The lines of text, each without its line end.
std::vector<std::string> Lines(const std::string& text);
