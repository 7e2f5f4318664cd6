// The tree sorter: orders every list of a tree by a string of key letters
// (kind, name, extension, size, time), the first key that differs deciding.
// Names compare through the national upper-case map, lead bytes of
// double-byte characters unmapped, and only equal ones by their plain bytes.
// One pointer array, grown for the longest list met, serves every list.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "match/match.h"
#include "walk/tree.h"

struct SortState {
    const char* spec;
    unsigned char keyMap[256];   // a byte as the name comparison sees it
    TreeNode** work;
    size_t capacity;
};

static int CompareMapped(const SortState* st, const unsigned char* a, const unsigned char* b)
{
    const unsigned char* pa = a;
    const unsigned char* pb = b;
    for (;;) {
        unsigned char ca = st->keyMap[*pa], cb = st->keyMap[*pb];
        if (ca != cb) return ca < cb ? -1 : 1;
        if (*pa == 0 || *pb == 0) break;
        pa++;
        pb++;
    }
    // Equal without case: the plain bytes decide.
    int plain = strcmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b));
    return plain < 0 ? -1 : plain > 0;
}

// The extension of name: from its last '.' that is not its first character
// (nor follows a separator), or null when it has none.
static const unsigned char* Extension(const char* name)
{
    const auto* p = reinterpret_cast<const unsigned char*>(name);
    const unsigned char* dot = nullptr;
    bool atStart = true;
    while (*p) {
        if (IsLeadByte(*p) && p[1]) {
            p += 2;
            atStart = false;
            continue;
        }
        if (*p == '.' && !atStart) dot = p;
        atStart = *p == '/' || *p == '\\' || (*p == ':' && PlatformHasDrives());
        p++;
    }
    return dot;
}

static int CompareExtensions(const SortState* st, const TreeNode* a, const TreeNode* b)
{
    const unsigned char* ea = Extension(a->name);
    const unsigned char* eb = Extension(b->name);
    if (!ea || !eb) return ea ? 1 : eb ? -1 : 0;
    return CompareMapped(st, ea, eb);
}

template <typename T> static int Order(T a, T b) { return a < b ? -1 : a > b; }

// Compares a with b by the key letters, the first non-zero one deciding.
static int CompareNodes(const SortState* st, const TreeNode* a, const TreeNode* b)
{
    for (const char* key = st->spec; *key; key++) {
        int dirA = (a->attr & FILE_DIRECTORY) != 0, dirB = (b->attr & FILE_DIRECTORY) != 0;
        int c = 0;
        switch (*key) {
        case 'f': c = Order(dirB, dirA); break;
        case 'F': c = Order(dirA, dirB); break;
        case 'n': c = CompareMapped(st, reinterpret_cast<const unsigned char*>(a->name),
                                    reinterpret_cast<const unsigned char*>(b->name)); break;
        case 'N': c = -CompareMapped(st, reinterpret_cast<const unsigned char*>(a->name),
                                     reinterpret_cast<const unsigned char*>(b->name)); break;
        case 'e': c = CompareExtensions(st, a, b); break;
        case 'E': c = -CompareExtensions(st, a, b); break;
        case 's': c = Order(a->size, b->size); break;
        case 'S': c = Order(b->size, a->size); break;
        case 't': c = Order(a->modTime, b->modTime); break;
        case 'T': c = Order(b->modTime, a->modTime); break;
        default: break;
        }
        if (c) return c;
    }
    return 0;
}

// Sorts *list, then each of its nodes' children, depth-first.  A list for
// which the work array cannot grow keeps its order, and so do those below.
static void SortList(SortState* st, TreeNode** list)
{
    size_t count = 0;
    for (TreeNode* node = *list; node; node = node->next) count++;
    if (count > st->capacity) {
        auto* grown = static_cast<TreeNode**>(realloc(st->work, count * sizeof(TreeNode*)));
        if (!grown) return;
        st->work = grown;
        st->capacity = count;
    }
    if (count > 1) {
        size_t i = 0;
        for (TreeNode* node = *list; node; node = node->next) st->work[i++] = node;
        std::sort(st->work, st->work + count, [st](const TreeNode* a, const TreeNode* b) {
            return CompareNodes(st, a, b) < 0;
        });
        for (i = 0; i + 1 < count; i++) st->work[i]->next = st->work[i + 1];
        st->work[count - 1]->next = nullptr;
        *list = st->work[0];
    }
    for (TreeNode* node = *list; node; node = node->next) {
        if (node->children) SortList(st, &node->children);
    }
}

void SortTree(DirTree* tree, const char* spec)
{
    if (!tree) return;
    SortState st;
    st.spec = spec;
    for (int c = 0; c < 256; c++) st.keyMap[c] = IsLeadByte(static_cast<unsigned char>(c))
                                                     ? static_cast<unsigned char>(c)
                                                     : upperCaseMap[c];
    // The end of a name is a 0 whatever the map says, so a prefix sorts first.
    st.keyMap[0] = 0;
    st.work = nullptr;
    st.capacity = 0;
    SortList(&st, &tree->top);
    free(st.work);
}
