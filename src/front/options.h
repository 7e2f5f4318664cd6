// The option variable, the command-line grammar and the program's name.
#pragma once

#include "run/error_exit.h"

// Sets programName and invocationPath from argument 0.
void SetProgramName(const char* argv0);

// Writes the name of the option variable to read into varName (size bytes):
// programName upper-cased + "OPT" when such a variable exists, else
// "VURAVOD".
void ChooseOptionVariable(char* varName, int size);

// Inserts the words of the environment variable varName after argument 0.
// Leaves *argc and *argv alone when the variable is absent, empty or holds
// no words, or when memory runs out.  Inserted words live until the end.
void MergeEnvOptions(int* argc, char*** argv, const char* varName);

// Splits value into words by the option variable's rules, calling word for
// each (with its length; words may be empty).  Returns the word count, or
// -1 when memory runs out.
int SplitEnvWords(const char* value, void (*word)(const char* text, int length, void* context),
                  void* context);

// Reads every word after argument 0 of the argc words of argv into settings
// and the name lists, up to the first word that ends the run or "--version"
// (settings.version).  Returns no error, the help screen asked for (code 0,
// with settings.helpMode), or the error of the first word that fails.
RunError ParseOptions(int argc, char** argv);

// The whole run: never returns.
[[noreturn]] void RunZarn(int argc, char** argv);

// The end of a run that error ends: codes 0 and 8 show the help screen
// first, then the text; any other code is the error's report (ErrorExit).
[[noreturn]] void EndRun(const RunError& error);
