// A run without a line per entry may rename the entries of a list in the
// order they were listed, but only where the order cannot matter: the
// tree it leaves is the one a run with the report leaves, also where names
// equal without case compete for one name and where a temporary name is
// put back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarn_run.h"

namespace {

void MakeTree(const ScratchDir& dir)
{
    // Names that compete for one new name, made in the reverse of the
    // order of names (a small directory lists in the order it was made);
    // a temporary name made after the entry that wants its name; distinct
    // names around them.
    for (const char* name : {"aBC", "Abc", "ABC", "d1/nAME.tXT", "d1/Name.Txt", "d1/NAME.TXT", "d2/X.A",
                             "d2/Y.B", "d2/.zarn-999999-1-y.b", "d3/ONE", "d3/TWO", "d3/sub/THREE"})
        dir.Make(name, name);
    for (int i = 0; i < 200; i++) dir.Make("d3/F" + std::to_string(i) + ".DAT", "x");
    // Folders listed in an order of their own (a hashed directory): in
    // some the entry comes before the temporary name that wants its name.
    for (int i = 0; i < 8; i++) {
        std::string n = std::to_string(i), folder = "t" + n + "/";
        dir.Make(folder + "Y" + n + ".B", "entry");
        dir.Make(folder + ".zarn-999999-" + n + "-y" + n + ".b", "put back");
    }
}

}  // namespace

TEST(QuietOrder, TheTreeIsTheOneTheReportedRunLeaves)
{
    // Forced, every name of a group converts, and all want one name.
    for (const char* rule : {"-l", "-u"}) {
        ScratchDir reported, quiet, state;
        MakeTree(reported);
        MakeTree(quiet);
        RunResult a = RunZarnBinary({"-q", "-r", "-a", "-f", rule, "*"}, InFolder(reported.path(), state.path()));
        RunResult b = RunZarnBinary({"-qq", "-r", "-a", "-f", rule, "*"}, InFolder(quiet.path(), state.path()));
        EXPECT_EQ(a.status, b.status) << rule;
        EXPECT_EQ(reported.Tree(), quiet.Tree()) << rule;
        for (const std::string& path : reported.Tree()) {
            if (path.back() == '/') continue;
            EXPECT_EQ(FileContent(reported.path() + "/" + path), FileContent(quiet.path() + "/" + path)) << path;
        }
    }
}
