// Name lists: owned copies of target and exclusion names in the order given.
#include <cstdlib>
#include <cstring>

#include "run/error_exit.h"
#include "run/options.h"
#include "paths/path_scan.h"
#include "paths/paths.h"

// The list last appended to and its last node, so that a long run of names
// (a big list file, a shell-expanded command line) is not appended in
// quadratic time.  Only FreeNameList releases nodes, and it forgets them.
static NameList lastHead = nullptr;
static NameNode* lastTail = nullptr;

// Whether name holds a '/' or '\' of its own, not the second byte of a
// double-byte character.
static bool HasSeparator(const char* name)
{
    for (const char* p = name; *p; p += PathCharLen(p)) {
        if (IsSeparatorAt(p)) return true;
    }
    return false;
}

RunError AddString(NameList* list, const char* name)
{
    char absolute[PATH_BUF];
    if (HasSeparator(name)) {
        // A name whose absolute form does not fit is refused: stored as it
        // was given it would select or exclude other entries than named.
        if (MakeAbsolutePath(absolute, name, PATH_BUF) != 0) return MakeNameError(6, name);
        name = absolute;
    }

    // One byte beyond the terminator is kept: the POSIX-mode split of a
    // target appends "*" to it in place.
    size_t len = strlen(name);
    NameNode* node = static_cast<NameNode*>(malloc(sizeof(NameNode)));
    char* copy = static_cast<char*>(calloc(len + 2, 1));
    if (!node || !copy) {
        free(node);
        free(copy);
        return MakeError(7, "**ERROR: AddString()\n");
    }
    memcpy(copy, name, len);
    node->next = nullptr;
    node->name = copy;

    NameList head = *list;
    if (!head) {
        head = node;
    } else {
        NameNode* tail = head == lastHead ? lastTail : head;
        while (tail->next) tail = tail->next;
        tail->next = node;
    }
    lastHead = head;
    lastTail = node;
    *list = head;
    return RunError();
}

void FreeNameList(NameList head)
{
    lastHead = nullptr;
    lastTail = nullptr;
    while (head) {
        NameNode* next = head->next;
        free(head->name);
        free(head);
        head = next;
    }
}
