// The help screen: its texts, the pager that may show it, and the report
// of the codes that end the run with it.
#include "front/help.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "run/output.h"
#include "run/quote.h"
#include "platform/platform.h"

// The banner and the help header print this form, while --version and the journal take the bare
// number below; the two repeat the same version and must be changed together.
const char* const VERSION_TEXT = "Ver 1.6a";
const char* const VERSION_NUMBER = "1.6a";
// Carries no line feed, because each place that prints it goes on with its own: the banner and
// --version end the line, the help header puts the title after it.
const char* const RELEASE_TEXT = "2026-12-16 zarn project";
// Ends with its own line feed, which is why the format of ShowVersion has none after its last %s.
const char* const LICENCE_TEXT =
    "License MIT: <https://opensource.org/licenses/MIT>\n"
    "This is free software: there is NO WARRANTY, to the extent permitted by law.\n";

// The help screen's last line; no line feed follows it.
static const char* const SIGNATURE_TEXT = "\n-- zarn project: report problems on the zarn issue tracker";

// Prints path as it gets it, so the caller must have quoted it already, as ShowHelp does.
static void WriteHeader(FILE* out, const char* path)
{
    fprintf(out, "\n%s  %s - %s\nCase Conversion of Dir/File Names\n\n", path, VERSION_TEXT, RELEASE_TEXT);
}

// The quoted form of a name for the help screen, in buf of size bytes
// (QUOTE_GROWTH times the name's room and one more).
static const char* QuotedName(const char* name, char* buf, size_t size)
{
    // The scan stops at PATH_BUF bytes even if no NUL turns up before. One byte of buf is held
    // back from QuoteText for the NUL set on the next line, so a buffer of QUOTE_GROWTH * PATH_BUF
    // + 1 bytes fits the longest name when each of its bytes grows by the full factor.
    size_t length = QuoteText(name, strnlen(name, PATH_BUF), buf, size - 1, nullptr);
    buf[length] = '\0';
    // Returned so that a call can stand as an argument, as in the header line; the pointer is good
    // only as long as the caller's array.
    return buf;
}

// Both the full and the short screen show this part, so a line added here also lengthens the
// screen of a run without a word.
static void WriteOptions(FILE* out, const char* name)
{
    // Takes the name twice, for the syntax line and for the -x example, so the two arguments must
    // stay in step with the two %s. The name is an argument and never part of the format, so a
    // percent sign in a file name prints as it is.
    fprintf(out,
        "Syntax: %s [options] [names ...] [-x exclude_names]\n"
        "\n"
        "Options: (can go anywhere on command line even after '-x names')\n"
        "   -? -h      Help screen (Add suffix '-' like -?- to override PAGER)\n"
        "   -a         Change both (all) dir and file names (default: file names only)\n"
        "   -c         Check only (debug) without actual case conversion\n"
        "   -d         Change dir names only\n"
        "   -e         Change cases in file extensions only (-n can be used together)\n"
        "   -f         Force to change cases (even if there are mixed cases)\n"
        "   -l,u,[m]m  Change non-mixed case names to lower, upper, [more] mixed cases\n"
        "   -n         Change cases in file body names only (-e can be used together)\n"
        "   -p         POSIX pattern matching of case-sensitive (affects -x as well)\n"
        "   -q[q]      Quiet [quieter] mode ('-qq' is equivalent to '-q -q')\n"
        "   -r         Recursively run for all subdirs below the specified one\n"
        "   +R -R +H -H +S -S +A -A  With/out attributes(Readonly,Hidden,System,Archive)\n"
        "   -L[!][+|-] OS/2 .LONGNAME extended attribute (EA) support:\n"
        "          -L  Change .LONGNAME EA;  -L+ Change real name and EA;  -L- No EA;\n"
        "       -L![+] Rename real names by .LONGNAME EAs [+ with case conversion]\n"
        "   'names'    Target names (including @<file> form); support wildcards\n"
        "   @file      Read \"file\" to get target or exclude names (Use -@ to escape)\n"
        "   -@ *       Next argument is a target name (to escape '-','+','@' switches)\n"
        "   -x[@] names   Exclude matching names (e.g. %s * -x *.Z abc\\* @filelist).\n",
            name, name);
}

// The "--" words, listed after the short options on the full screen only,
// so that the screen above them and the short screen stay as they were.
static void WriteLongOptions(FILE* out)
{
    // Written with fputs because no name goes in: a %s added here would appear on the screen as
    // typed.
    fputs(
        "\n"
        "Long options:\n"
        "   --undo        Revert the latest run not yet undone; again: the one before it\n"
        "   --undo=FILE   Revert the run recorded in the journal FILE\n"
        "   --redo        Revert the latest undo not redone (-c: check only)\n"
        "   --history     List the kept journals, newest first, and what became of them\n"
        "   --no-journal  Keep no journal of this run (it cannot be undone)\n"
        "   --fix-links   Point links the renames break at the new names\n"
        "   --jobs=N      Rename with N workers, 1 to 64 (default: one per CPU, up to 4)\n"
        "   --null        Names in list files end at NUL, not line end (@- reads stdin)\n"
        "   --no-progress No progress line on a terminal\n"
        "   --confirm     Show the plan (as -c) and ask on the terminal before renaming\n"
        "   --edit        Edit the plan in $VISUAL or $EDITOR, then carry it out\n"
        "   --no-confirm  Ask nothing: cancels --confirm and --edit given before\n"
        "   --json        JSON Lines on standard output in place of the report\n"
        "   --verbose     After each failure line, the entry's path and the reason (-v)\n"
        "   --help        This help screen, as -?\n"
        "   --version     Version, licence and warranty\n"
        "   --            Every later word is a target name, also one like a switch\n"
        "   (a long option may be cut to any beginning that no other one shares)\n",
        out);
}

// The examples show the name the program was started under, so that they can be typed as they
// stand, even from a renamed copy.
static void WriteDescription(FILE* out, const char* name)
{
    // Nine %s stand in the text, six in the first group of examples, two for -L! and one for -p,
    // and nine copies of name follow it. An example added or taken out needs the argument list
    // changed with it, since printf reads a missing argument as undefined behaviour. A literal
    // percent sign has to be doubled here.
    fprintf(out,
        "\n"
        "Description:\n"
        "\n"
        "   To convert letter cases of dir/file names (OS/2 HPFS or Win95/NT) and\n"
        "   OS/2 extended attribute (EA) .LONGNAME values (HPFS and FAT) of files,\n"
        "   or to replace real names on HPFS by .LONGNAME EAs with or without case\n"
        "   conversions.\n"
        "\n"
        "Wildcards in POSIX Pattern Matching:\n"
        "\n"
        "   ?       matches any single character.\n"
        "   *       matches zero or more occurances of anything.\n"
        "   [abc]   matches any character of 'a', 'b', or 'c'.\n"
        "   [!abc]  matches any character except 'a', 'b', and 'c'.\n"
        "   [a-z]   matches any character from 'a' to 'z'.\n"
        "\n"
        "Examples:\n"
        "\n"
        "   %s *       - convert all uppercase-only file names to lowercase names.\n"
        "   %s -L+ *   - same as above, but for both .LONGNAME EAs and file names. (OS/2)\n"
        "   %s -L *    - same as above, but change .LONGNAME EAs only. (OS/2)\n"
        "   %s -ne *   - convert name and extension separately to lowercases.\n"
        "   %s -rqq *  - same as 'zarn *' but for all subdirs in very quiet mode.\n"
        "   %s -m *    - convert lower or uppercase-only names to mixed-cases.\n"
        "       Options given:  -m         -mn        -me        -mne       -mm\n"
        "       AA.BB.TXT  ==>  Aa.bb.Txt  Aa.bb.TXT  AA.BB.Txt  Aa.bb.Txt  Aa.Bb.Txt\n"
        "\n"
        "   %s -L! *   - replace file names (on HPFS) by .LONGNAME EAs. (OS/2)\n"
        "   %s -L!+ *  - same as -L! but with case conversion to lowercases. (OS/2)\n"
        "\n"
        "   %s -p [A-K]* -x *.Z .*  - (POSIX pattern matching) convert names that\n"
        "     start with A thru K but excluding names of *.Z and .* (starting with '.')\n"
        "\n"
        "   File/dir searching (for -x as well) is case sensitive when -p is given.  So,\n"
        "   *.Z and *.z are different.  The default action is case-insensitive search.\n"
        "\n"
        "   Use -@ or -x@ to escape switch symbol in the next argument.\n"
        "   For example:  -x@ @foo @bar\n"
        "   where \"@foo\" itself and the names from file \"bar\" will be excluded.\n"
        "\n"
        "   Selecting files/dirs with attributes is based on 'AND' operator. That is,\n"
        "   '+HS -RA' means 'Hidden=1 AND System=1 AND ReadOnly=0 AND Archive=0.\n"
        "\n"
        "   '-HS' (= -H -S) selects files/dirs of not hidden nor system attributes.\n"
        "\n"
        ".LONGNAME EA support of OS/2: (for FAT and HPFS partitions)\n"
        "\n"
        "   The default action is not to change .LONGNAME EAs.  If either -L or -L+\n"
        "   was given, letter cases of .LONGNAME EAs are converted according to the\n"
        "   conversion rule chosen by option switches of -n, -e, -l, -u, -f, etc..\n"
        "   Note that names given on the command line should be the name patterns of\n"
        "   files/dirs, not of EAs, because .LONGNAME EAs are not searched as targets.\n"
        "\n"
        "   -L![+] option is useful when FAT files with .LONGNAME EAs are moved to\n"
        "   a HPFS partition.  -L![+] does nothing on FAT partitions.  When -L!+ is\n"
        "   applied to HPFS files/dirs, it also follows the conversion rule given by\n"
        "   option switches when replacing the real names, and converts .LONGNAME EAs\n"
        "   as well.  So, use -L! if you want to keep .LONGNAME EAs unchanged.\n"
        "   Any invalid character for HPFS file/dir name is replaced by '!'.\n"
        "\n"
        "Environmental Variables:\n"
        "\n"
        "   VURAVOD     Set this env var to change the default behavior of this\n"
        "               program from either OS/2 config.sys or a batch cmd file.\n"
        "               If the last option in 'VURAVOD' setting is -x *,\n"
        "               then 'VURAVOD' setting must end with a '-'.  For example,\n"
        "\n"
        "               set VURAVOD=-HS -L+ -x *.Z -    (Note '-' at end)\n"
        "               set VURAVOD=-x *.Z -HS -L+      (Don't need '-' at end)\n"
        "\n"
        "   xxxOPT      where 'xxx' is the executable name before '.' in uppercases.\n"
        "               For example, if you copied this program to 'lower.exe', lower\n"
        "               first searches LOWEROPT env for its default settings, and\n"
        "               then VURAVOD is searched only if LOWEROPT was not found.\n"
        "\n"
        "   PAGER       Optionally set this env to use a pager (like less or list) for\n"
        "               this long help screen.  If PAGER is not found, stdout is used.\n",
            name, name, name, name, name, name, name, name, name);
}

// Kept out of ShowHelp, so only the report that ends a run with the help screen shows these codes,
// and the plain short screen goes without them.
static void WriteReturnCodes(FILE* out)
{
    fputs(
        "\n"
        "Return Codes: (for single input)\n"
        "   0 - Successful Completion\n"
        "   1 - Invalid Command Switch or Argument\n"
        "   2 - Unable to OPEN\n"
        "   3 - Unable to READ\n"
        "   4 - Unable to WRITE\n"
        "   5 - Invalid Data/Format\n"
        "   6 - Invalid Name\n"
        "   7 - Error During Execution\n"
        "   8 - Help screen due to an error\n",
        out);
}

// Writes the screen proper and leaves out open and unflushed; the signature line, the return codes
// and the closing of a pager are up to ShowHelpReport. With full false only the header and the
// short options are written.
void ShowHelp(FILE* out, const ProgramName& program, bool full)
{
    // The program's names are the file name it was started under, which
    // can be any name: quoted like every other.
    char path[QUOTE_GROWTH * PATH_BUF + 1];
    // Needs a buffer of its own that lasts to the end of the function, because the quoted name is
    // used again by WriteDescription, long after the header is done with path.
    char name[QUOTE_GROWTH * PATH_BUF + 1];
    WriteHeader(out, QuotedName(program.invocationPath, path, sizeof path));
    QuotedName(program.name, name, sizeof name);
    WriteOptions(out, name);
    if (full) {
        WriteLongOptions(out);
        WriteDescription(out, name);
    }
}

// Each early return hands back a Pager as constructed, which stands for standard output, so the
// caller can write to pager.out and call ClosePager without asking whether a pager was started.
Pager OpenPager(bool usePager)
{
    Pager pager;
    if (!usePager) return pager;
    const char* command = getenv("PAGER");
    // A PAGER that is set but empty counts as not set, and nothing is reported for it.
    if (!command || !*command) return pager;
    FILE* pipe = nullptr;
    if (int err = PipeOpenWrite(command, &pipe)) {
        // A pager that does not start costs the user only the paging: the reason is reported and
        // the help is still shown, so this is no error of the run.
        ReportNames({"the pager is not started (", command, ": ", PlatformErrorText(err),
                     "); the help goes to standard output"});
        return pager;
    }
    // A pager the user quits early closes the pipe; the rest of the screen
    // is then lost quietly instead of ending the run by SIGPIPE.  Set only
    // after the pager has started, so that it does not inherit the setting.
    pager.savedSigpipe = signal(SIGPIPE, SIG_IGN);
    // Set together with savedSigpipe: a Pager that holds a pipe also holds the signal setting to
    // put back, and ClosePager relies on that pairing.
    pager.out = pipe;
    return pager;
}

// To be called once the whole screen is written and before more goes to standard error, for a
// pager and for plain output alike.
void ClosePager(Pager& pager)
{
    // A standard stream was not opened by OpenPager, so it is flushed and stays open for the rest
    // of the run. No SIGPIPE setting was saved in this case, so none is restored.
    if (pager.out == stdout || pager.out == stderr) {
        // The screen goes out before the line that follows on standard error.
        fflush(pager.out);
        return;
    }
    // Must come before the signal is restored: closing writes out what the stream still holds in
    // its buffer, and if the user has already quit the pager, that write would end the process by
    // SIGPIPE under the default setting.
    PipeClose(pager.out);
    signal(SIGPIPE, pager.savedSigpipe);
    // The closed stream must not be used again; with out back on standard output, a second
    // ClosePager would merely flush.
    pager.out = stdout;
}

// Only shows the report and returns; ending the process with the code is left to the caller, as
// EndRun does. For an error the number comes first, then the screen, then the text, so the reason
// stands last, where it is still in view after a long screen.
void ShowHelpReport(int code, const char* text, const ProgramName& program, HelpMode help)
{
    if (code == 8) {
        // Standard output may still hold the banner in its buffer, while standard error is not
        // buffered; without the flush the error line could appear above it.
        fflush(stdout);
        fprintf(stderr, "\n**ERROR %d\n", code);
    }
    // The mode decides two things apart from each other: FullPaged alone may start a pager, but
    // every mode except Short gets the full text, so a full screen can also go straight to
    // standard output.
    Pager pager = OpenPager(help == HelpMode::FullPaged);
    bool full = help != HelpMode::Short;
    ShowHelp(pager.out, program, full);
    if (full) WriteReturnCodes(pager.out);
    // Goes to the same stream as the screen, so that a pager shows it as the last line.
    fputs(SIGNATURE_TEXT, pager.out);
    // Closed before the text is written, or the error line could land in the middle of the pager's
    // display or ahead of a screen still in the buffer.
    ClosePager(pager);
    // Null when the error carries no text, which fputs would not accept.
    if (text) fputs(text, stderr);
    // Written with or without a text: it supplies the line feed that the signature leaves out, so
    // the shell's prompt starts on a fresh line.
    fputs("\n", stderr);
}
