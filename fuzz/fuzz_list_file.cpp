// Fuzz target for list files.  The input is the file's content, held in an
// anonymous memory file that ReadListFile opens by its /proc name, so the
// whole reading path runs as it does for a file on disk.  The names read
// are compared with the lines as the rules trim and unquote them.  An input
// with a name that ends the run (longer than a path, or too long for its
// absolute form) is not read: ending the process is the fuzzer's failure.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "run/options.h"
#include "lists/list_file.h"
#include "paths/paths.h"

namespace {

// The longest name a line may hold.
constexpr size_t kLongestName = PATH_BUF - 1;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The names of content into names; false when one of them ends the run.
bool ReferenceNames(const std::string& content, std::vector<std::string>& names)
{
    size_t pos = 0;
    while (pos < content.size()) {
        size_t end = content.find('\n', pos);
        end = end == std::string::npos ? content.size() : end + 1;
        // A line is one name however long; a zero byte ends its text.
        std::string line = content.substr(pos, end - pos);
        line.resize(strlen(line.c_str()));
        pos = end;

        size_t first = 0, last = line.size();
        while (last > first && IsBlank(line[last - 1])) last--;
        while (first < last && IsBlank(line[first])) first++;
        if (first == last) continue;
        std::string name = line.substr(first, last - first);
        if (name.front() == '"' && name.back() == '"')
            name = name.size() == 1 ? "" : name.substr(1, name.size() - 2);
        if (name.size() > kLongestName) return false;
        if (name.find('/') != std::string::npos) {
            char absolute[PATH_BUF];
            if (MakeAbsolutePath(absolute, name.c_str(), PATH_BUF) != 0) return false;
            name = absolute;
        }
        names.push_back(name);
    }
    return true;
}

int memoryFile = -1;
char memoryPath[64];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (memoryFile < 0) {
        memoryFile = memfd_create("zarn-list", 0);
        if (memoryFile < 0) abort();
        snprintf(memoryPath, sizeof memoryPath, "/proc/self/fd/%d", memoryFile);
    }
    if (ftruncate(memoryFile, 0) != 0) abort();
    if (size > 0 && pwrite(memoryFile, data, size, 0) != static_cast<ssize_t>(size)) abort();

    const std::string content(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> expected;
    if (!ReferenceNames(content, expected)) return 0;

    // Names go after those already in the list.
    NameList head = nullptr;
    if (AddString(&head, "first") || ReadListFile(&head, memoryPath)) abort();
    if (!head || strcmp(head->name, "first") != 0) abort();
    size_t count = 0;
    for (const NameNode* node = head->next; node; node = node->next, count++) {
        if (count >= expected.size() || expected[count] != node->name) abort();
    }
    if (count != expected.size()) abort();
    FreeNameList(head);
    return 0;
}
