// The option variable, the command-line grammar and the program's name.
#pragma once

#include "platform/platform.h"
#include "run/error_exit.h"
#include "run/options.h"

// The names the program was started under: the file name of argument 0 up
// to its first '.', and the whole argument cut the same way.
struct ProgramName {
    char name[PATH_BUF] = "";
    char invocationPath[PATH_BUF] = "";
};

// The program's names from argument 0.
ProgramName MakeProgramName(const char* argv0);

// Writes the name of the option variable to read into varName (size bytes):
// the program's name upper-cased + "OPT" when such a variable exists, else
// "VURAVOD".
void ChooseOptionVariable(const ProgramName& program, char* varName, int size);

// Inserts the words of the environment variable varName after argument 0.
// Leaves *argc and *argv alone when the variable is absent, empty or holds
// no words, or when memory runs out.  Inserted words live until the end.
void MergeEnvOptions(int* argc, char*** argv, const char* varName);

// Splits value into words by the option variable's rules, calling word for
// each (with its length; words may be empty).  Returns the word count, or
// -1 when memory runs out.
int SplitEnvWords(const char* value, void (*word)(const char* text, int length, void* context),
                  void* context);

// The options the words gave, or the error that ends the run.  The options
// hold the words read up to the error, and their help mode says which
// screen an error of code 0 or 8 shows.
struct ParsedOptions {
    Options options;
    RunError error;
};

// Reads every word after argument 0 of the argc words of argv into options
// and their name lists (which the caller frees), up to the first word that
// ends the run or "--version" (options.version).  The error is none, the
// help screen asked for (code 0, with options.help), or the error of the
// first word that fails.  Words that --undo=FILE names must live for the run.
ParsedOptions ParseOptions(int argc, char** argv);

// The whole run: never returns.
[[noreturn]] void RunZarn(int argc, char** argv);

// The end of a run that error ends: codes 0 and 8 show the help screen that
// help says first, then the text; any other code is the error's report
// (ErrorExit).
[[noreturn]] void EndRun(const RunError& error, const ProgramName& program, HelpMode help);
