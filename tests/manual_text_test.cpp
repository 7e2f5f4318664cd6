// What the manual and the README tell a user about names the shell sees
// first: the examples quote their patterns, and both say what an unquoted
// pattern turns into.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

}  // namespace
