// End-to-end runs of lists piped in (@-) and of names ended by zero bytes
// (--null), as find -print0 writes them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell_run.h"
#include "zarn_run.h"

namespace {

struct PipeRow {
    const char* what;
    const char* script;   // run in a folder of the names below
    std::vector<std::string> left;
};

// The folder holds "A B.TXT", "LINE<LF>FEED.TXT", " LEAD.TXT", "\"Q\".TXT",
// the list file "-" (naming KEEP.TXT, DASH.TXT) and KEEP.TXT, DASH.TXT.
const PipeRow pipeRows[] = {
    {"names with blanks, quotes and line feeds through --null @-",
     "printf 'A B.TXT\\0LINE\\nFEED.TXT\\0 LEAD.TXT\\0\"Q\".TXT\\0' | \"$ZARN\" -qq --null @-",
     {" lead.txt", "\"q\".txt", "-", "DASH.TXT", "KEEP.TXT", "a b.txt", "line\nfeed.txt"}},
    {"find -print0 output, paths and all",
     "find . -name '*.TXT' ! -name 'KEEP.TXT' ! -name DASH.TXT -print0 | \"$ZARN\" -qq --null @-",
     {" lead.txt", "\"q\".txt", "-", "DASH.TXT", "KEEP.TXT", "a b.txt", "line\nfeed.txt"}},
    {"exclusions from standard input",
     "printf 'KEEP.TXT\\0' | \"$ZARN\" -qq --null KEEP.TXT DASH.TXT -x @-",
     {" LEAD.TXT", "\"Q\".TXT", "-", "A B.TXT", "KEEP.TXT", "LINE\nFEED.TXT", "dash.txt"}},
    {"a line list piped in; a second @- reads nothing",
     "printf 'KEEP.TXT\\n' | \"$ZARN\" -qq @- @-",
     {" LEAD.TXT", "\"Q\".TXT", "-", "A B.TXT", "DASH.TXT", "LINE\nFEED.TXT", "keep.txt"}},
    {"the file named - is @./-, whatever is piped in",
     "printf 'KEEP.TXT\\n' | \"$ZARN\" -qq @./-",
     {" LEAD.TXT", "\"Q\".TXT", "-", "A B.TXT", "LINE\nFEED.TXT", "dash.txt", "keep.txt"}},
};

TEST(NullList, ListsFromAPipe)
{
    for (const PipeRow& row : pipeRows) {
        ScratchDir dir;
        for (const char* name : {"A B.TXT", "LINE\nFEED.TXT", " LEAD.TXT", "\"Q\".TXT", "KEEP.TXT", "DASH.TXT"})
            dir.Make(name);
        dir.Make("-", "KEEP.TXT\nDASH.TXT\n");
        std::string script = "export XDG_STATE_HOME=\"" + TestStateHome() + "\"\n" + row.script;
        RunResult r = RunShell(script, dir.path());
        EXPECT_EQ(r.status, 0) << row.what << "\n" << r.err;
        EXPECT_EQ(r.err, "") << row.what;
        EXPECT_EQ(dir.List(), row.left) << row.what;
    }
}

// Given after a list has been read, --null would change nothing of it.
TEST(NullList, NullAfterAListIsError1)
{
    ScratchDir dir;
    dir.Make("list", "A.TXT\n");
    RunOptions opts;
    opts.cwd = dir.path();
    RunResult r = RunZarnBinary({"-c", "@list", "--null"}, opts);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\n**ERROR 1 - COMMAND/SWITCH (-? for help): --null: must come before the list files it reads!\n");
}

}  // namespace
