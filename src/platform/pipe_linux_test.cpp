#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <utility>

#include "platform/platform.h"
#include "zarn_run.h"

namespace {

// Each command line either starts, and then reads what is written to it
// (each copies its input to OUT), or is known not to start.  Plain words
// start without the shell; the others, and a file the kernel cannot run
// itself, go through it.
struct PipeRow {
    const char* command;   // @OUT and @DIR stand for paths in the scratch folder
    int result;
};

const PipeRow pipeRows[] = {
    {"cp /dev/stdin @OUT", 0},
    {"nonexistentpager", PERR_NOT_FOUND},
    {"nonexistentpager -R", PERR_NOT_FOUND},
    {"@DIR", PERR_ACCESS},
    // a script without "#!", which the shell runs
    {"@DIR/pager", 0},
    // shell syntax, an assignment first, a word the shell reads itself
    {"cat >@OUT", 0},
    {"ZARN_UNUSED=1 cp /dev/stdin @OUT", 0},
    {"exec cp /dev/stdin @OUT", 0},
};

std::string Expand(std::string text, const std::string& dir)
{
    for (const auto& [name, path] : {std::pair<std::string, std::string>{"@OUT", dir + "/out"}, {"@DIR", dir}}) {
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + path.size()))
            text.replace(at, name.size(), path);
    }
    return text;
}

}  // namespace

TEST(LinuxPipe, StartsPlainWordsDirectlyAndTellsWhatCannotStart)
{
    for (const PipeRow& row : pipeRows) {
        ScratchDir dir;
        dir.Make("pager", "cat >" + dir.path() + "/out\n");
        ASSERT_EQ(chmod((dir.path() + "/pager").c_str(), 0755), 0);
        const std::string command = Expand(row.command, dir.path());
        FILE* pipe = nullptr;
        EXPECT_EQ(PipeOpenWrite(command.c_str(), &pipe), row.result) << command;
        if (row.result != 0) {
            EXPECT_EQ(pipe, nullptr) << command;
            continue;
        }
        ASSERT_NE(pipe, nullptr) << command;
        fputs("help\n", pipe);
        int status = PipeClose(pipe);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
        EXPECT_EQ(FileContent(dir.path() + "/out"), "help\n") << command;
    }
}
