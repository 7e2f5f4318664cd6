// Name lists: owned copies of target and exclusion names in the order given.
#include <cstdlib>
#include <cstring>

#include "run/error_exit.h"
#include "run/options.h"
#include "paths/path_scan.h"
#include "paths/paths.h"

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

    if (!list->head) {
        list->head = node;
    } else {
        NameNode* tail = list->tail ? list->tail : list->head;
        while (tail->next) tail = tail->next;
        tail->next = node;
    }
    list->tail = node;
    return RunError();
}

void FreeNameList(NameList list)
{
    NameNode* head = list.head;
    while (head) {
        NameNode* next = head->next;
        free(head->name);
        free(head);
        head = next;
    }
}
