// What the manual and the README tell a user about names the shell sees
// first: the examples quote their patterns, and both say what an unquoted
// pattern turns into.  What the manual says of -p patterns is what the
// matcher does.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "match/match.h"

namespace {

std::string ReadSource(const std::string& relative)
{
    std::ifstream in(std::string(ZARN_SOURCE_DIR "/") + relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines of the manual's example blocks (.EX to .EE) that run zarn.
std::vector<std::string> ExampleCommands(const std::string& manual)
{
    std::vector<std::string> commands;
    std::istringstream lines(manual);
    std::string line;
    bool inside = false;
    while (std::getline(lines, line)) {
        if (line == ".EX") inside = true;
        else if (line == ".EE") inside = false;
        else if (inside && line.rfind("zarn ", 0) == 0) commands.push_back(line);
    }
    return commands;
}

TEST(ManualText, ExamplesQuoteEveryPattern)
{
    const std::vector<std::string> commands = ExampleCommands(ReadSource("man/zarn.1"));
    ASSERT_GE(commands.size(), 5u);
    for (const std::string& command : commands) {
        // Outside \(aq ... \(aq no byte may be one the shell expands.
        bool quoted = false;
        for (size_t i = 0; i < command.size(); i++) {
            if (command.compare(i, 4, "\\(aq") == 0) {
                quoted = !quoted;
                i += 3;
            } else if (!quoted) {
                EXPECT_EQ(std::string::npos, std::string("*?[").find(command[i])) << command;
            }
        }
        EXPECT_FALSE(quoted) << command;
    }
}

TEST(ManualText, ManualAndReadmeSayTheShellExpandsUnquotedNames)
{
    // Each names the unquoted form, what the shell does to it, and the
    // quoted form that reaches every name.
    const struct {
        const char* file;
        const char* unquoted;
        const char* quoted;
    } texts[] = {
        {"man/zarn.1", "\"zarn \\-r *\"", "\"zarn \\-r \\(aq*\\(aq\""},
        {"README.md", "`zarn -r *`", "`zarn -r '*'`"},
    };
    for (const auto& t : texts) {
        std::string text = ReadSource(t.file);
        for (char& c : text) {
            if (c == '\n') c = ' ';
        }
        EXPECT_NE(std::string::npos, text.find(t.unquoted)) << t.file;
        EXPECT_NE(std::string::npos, text.find(t.quoted)) << t.file;
        EXPECT_NE(std::string::npos, text.find("the shell")) << t.file;
    }
}

// The -p examples of the manual, each as the page writes it (roff) and as
// the matcher gets it, with a name it must or must not match.
TEST(ManualText, PatternRulesOfDashPAreTheMatchersRules)
{
    const std::string manual = ReadSource("man/zarn.1");
    const unsigned flags = 0x60;   // -p: POSIX style, names and periods
    static const struct {
        const char* roff;
        const char* pattern;
        const char* name;
        int result;
    } rows[] = {
        // A backslash makes '*' and '?' literal.
        {"\\(aq\\e*\\(aq", "\\*", "*", 0},
        {"\\(aq\\e*\\(aq", "\\*", "a", 1},
        // Before another character it is dropped, and the character keeps
        // its meaning: no literal backslash.
        {"\\e[a]", "\\[a]", "a", 0},
        {"\\e[a]", "\\[a]", "[a]", 1},
        {"\\(aqA\\e\\eB.TXT\\(aq", "A\\\\B.TXT", "AB.TXT", 0},
        {"\\(aqA\\e\\eB.TXT\\(aq", "A\\\\B.TXT", "A\\B.TXT", 1},
        // Inside a set it takes the next character as it is.
        {"\\(aqA[\\e\\e]B.TXT\\(aq", "A[\\\\]B.TXT", "A\\B.TXT", 0},
        {"\\(aqA[\\e\\e]B.TXT\\(aq", "A[\\\\]B.TXT", "AB.TXT", 1},
        // No classes: a plain set followed by ']'.
        {"[[:alpha:]]", "[[:alpha:]]", "a]", 0},
        {"[[:alpha:]]", "[[:alpha:]]", "a", 1},
    };
    for (const auto& row : rows) {
        EXPECT_NE(manual.find(row.roff), std::string::npos) << "the manual lacks " << row.roff;
        EXPECT_EQ(MatchName(row.pattern, row.name, flags), row.result) << row.pattern << " " << row.name;
    }
    // A backslash that ends the pattern is ignored.
    EXPECT_EQ(MatchName("AB\\", "AB", flags), 0);
}

}  // namespace
