// Every long option that the help screen lists is known to the manual and
// to each shell's completion, so that none is added in one place only.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "zarn_run.h"

namespace {

std::string ReadSource(const std::string& relative)
{
    std::ifstream in(std::string(ZARN_SOURCE_DIR "/") + relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The words of the help screen's long options block as a user types them:
// "--undo", "--undo=" (from "--undo=FILE"), "--jobs=" ... ("--" itself
// left out).
std::vector<std::string> LongOptionWords()
{
    RunResult r = RunZarnBinary({"-?-"});
    std::istringstream lines(r.out);
    std::string line;
    std::vector<std::string> words;
    bool inside = false;
    while (std::getline(lines, line)) {
        if (line == "Long options:") {
            inside = true;
        } else if (inside && line.rfind("   --", 0) == 0) {
            std::string word = line.substr(3, line.find_first_of(" =", 3) - 3);
            if (line[3 + word.size()] == '=') word += '=';
            if (word != "--") words.push_back(word);
        } else if (inside) {
            break;
        }
    }
    return words;
}

TEST(LongOptionLists, ManualAndCompletionsKnowEveryLongOption)
{
    const std::vector<std::string> words = LongOptionWords();
    ASSERT_GE(words.size(), 7u);
    // How each file writes a word: the completions as a whole entry (ended
    // by a tab, ':' or a quote), the manual with roff's escaped hyphens.
    for (const char* file : {"completions/zarn.bash", "completions/_zarn", "completions/zarn.fish"}) {
        const std::string text = ReadSource(file);
        for (const std::string& word : words) {
            EXPECT_TRUE(text.find(word + "\t") != std::string::npos || text.find(word + ":") != std::string::npos ||
                        text.find(word + "'") != std::string::npos)
                << file << " does not offer " << word;
        }
    }
    const std::string manual = ReadSource("man/zarn.1");
    for (std::string word : words) {
        std::string roff = "\\-\\-" + word.substr(2);
        for (size_t at = roff.find('-', 4); at != std::string::npos; at = roff.find('-', at + 2)) roff.insert(at, "\\");
        EXPECT_NE(manual.find(roff), std::string::npos) << "man/zarn.1 does not name " << word;
    }
}

}  // namespace
