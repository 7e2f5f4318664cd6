// Fuzz target for the option variable's word splitting.  The input, up to
// its first zero byte, is the variable's value.  The words of SplitEnvWords
// are compared with a splitter written here from the rules, and the value is
// merged ahead of a small command line by MergeEnvOptions, whose vector and
// word block are sized from the value: every word and argument must come
// back in order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "front/options.h"

namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Separators end a word outside quotation; a double quote switches
// quotation; n backslashes before a quote give n/2 backslashes and, for odd
// n, a literal quote; other backslashes stay.
std::vector<std::string> ReferenceWords(const std::string& value)
{
    std::vector<std::string> words;
    size_t i = 0;
    const size_t n = value.size();
    for (;;) {
        while (i < n && IsSeparator(value[i])) i++;
        if (i == n) return words;
        std::string word;
        bool quoted = false;
        while (i < n && (quoted || !IsSeparator(value[i]))) {
            size_t run = 0;
            while (i + run < n && value[i + run] == '\\') run++;
            if (run > 0 && i + run < n && value[i + run] == '"') {
                word.append(run / 2, '\\');
                i += run;
                if (run % 2) {
                    word += '"';
                    i++;
                }
            } else if (run > 0) {
                word.append(run, '\\');
                i += run;
            } else if (value[i] == '"') {
                quoted = !quoted;
                i++;
            } else {
                word += value[i++];
            }
        }
        words.push_back(word);
    }
}

void Collect(const char* text, int length, void* context)
{
    if (length < 0 || strlen(text) != static_cast<size_t>(length)) abort();
    static_cast<std::vector<std::string>*>(context)->emplace_back(text, static_cast<size_t>(length));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string value(reinterpret_cast<const char*>(data), size);
    value.resize(strlen(value.c_str()));
    const std::vector<std::string> expected = ReferenceWords(value);

    std::vector<std::string> got;
    if (SplitEnvWords(value.c_str(), Collect, &got) != static_cast<int>(expected.size())) abort();
    if (got != expected) abort();

    // The merge keeps its block until the process ends; a quarter of the
    // inputs are enough to exercise its sizing.  The variable is one buffer
    // given to putenv, rewritten in place, since setenv keeps every value
    // it was ever given.
    if (size % 4 != 0) return 0;
    static char variable[1 << 16];
    const std::string entry = "ZARNFUZZOPT=" + value;
    if (entry.size() >= sizeof variable) return 0;
    memcpy(variable, entry.c_str(), entry.size() + 1);
    static const bool given = putenv(variable) == 0;
    if (!given) abort();
    char arg0[] = "zarn", arg1[] = "-r", arg2[] = "";
    char* args[] = {arg0, arg1, arg2, nullptr};
    int argc = 3;
    char** argv = args;
    MergeEnvOptions(&argc, &argv, "ZARNFUZZOPT");
    if (expected.empty()) {
        if (argc != 3 || argv != args) abort();
        return 0;
    }
    if (argc != 3 + static_cast<int>(expected.size()) || argv[argc] != nullptr) abort();
    if (strcmp(argv[0], "zarn") != 0) abort();
    for (size_t w = 0; w < expected.size(); w++)
        if (expected[w] != argv[1 + w]) abort();
    if (strcmp(argv[argc - 2], "-r") != 0 || strcmp(argv[argc - 1], "") != 0) abort();
    return 0;
}
