// The tree sorter: orders every list of a tree by a string of key letters
// (kind, name, extension, size, time), the first key that differs deciding.
// Names compare through the national upper-case map, lead bytes of
// double-byte characters unmapped, and only equal ones by their plain bytes.
// One work array, grown for the longest list met, serves every list.
//
// The walker always sorts by kind, then name ("Fnest"), and there the
// sort is a large share of a run: for a kind key followed by a name key the
// lists are split by kind and each part is sorted by a fixed-size key held
// beside the node pointer (the first bytes of the name as compared), so
// that most comparisons read neither the node nor its name.  A merge sort
// without branches on the keys orders them; only equal keys go on to the
// full comparison.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "match/match.h"
#include "walk/tree.h"

// One slot of the work array.
struct SortEntry {
    uint64_t key;   // keyed sorts: the name's first bytes through the key map
    TreeNode* node;
};

struct SortState {
    const char* spec;
    unsigned char keyMap[256];   // a byte as the name comparison sees it
    SortEntry* work;
    size_t capacity;
    bool keyed;                  // spec is a kind key, a name key and maybe more
    bool dirsFirst;              // keyed: the kind key is 'f'
    bool descending;             // keyed: the name key is 'N'
    bool asciiFold;              // keyed, and the map only makes a-z upper case
};

// Compares a with b through the key map alone: -1, 0 or 1.
static int CompareWithoutCase(const SortState* st, const unsigned char* a, const unsigned char* b)
{
    for (;; a++, b++) {
        unsigned char ca = st->keyMap[*a], cb = st->keyMap[*b];
        if (ca != cb) return ca < cb ? -1 : 1;
        if (*a == 0 || *b == 0) return 0;
    }
}

static int CompareMapped(const SortState* st, const unsigned char* a, const unsigned char* b)
{
    if (int c = CompareWithoutCase(st, a, b)) return c;
    // Equal without case: the plain bytes decide.
    int plain = strcmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b));
    return plain < 0 ? -1 : plain > 0;
}

static int CompareNames(const SortState* st, const TreeNode* a, const TreeNode* b)
{
    return CompareMapped(st, reinterpret_cast<const unsigned char*>(a->name),
                         reinterpret_cast<const unsigned char*>(b->name));
}

static bool SameWithoutCase(const SortState* st, const TreeNode* a, const TreeNode* b)
{
    return CompareWithoutCase(st, reinterpret_cast<const unsigned char*>(a->name),
                              reinterpret_cast<const unsigned char*>(b->name)) == 0;
}

// The extension of name: from its last '.' that is not its first character
// (nor follows a separator), or null when it has none.
static const unsigned char* Extension(const char* name)
{
    const auto* p = reinterpret_cast<const unsigned char*>(name);
    const unsigned char* dot = nullptr;
    bool atStart = true;
    while (*p) {
        if (const int len = StepLen(reinterpret_cast<const char*>(p)); len > 1) {
            p += len;
            atStart = false;
            continue;
        }
        if (*p == '.' && !atStart) dot = p;
        atStart = *p == '/';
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

// Compares a with b by the key letters of spec, the first non-zero one
// deciding.
static int CompareNodes(const SortState* st, const char* spec, const TreeNode* a,
                        const TreeNode* b)
{
    for (const char* key = spec; *key; key++) {
        int dirA = (a->attr & FILE_DIRECTORY) != 0, dirB = (b->attr & FILE_DIRECTORY) != 0;
        int c = 0;
        switch (*key) {
        case 'f': c = Order(dirB, dirA); break;
        case 'F': c = Order(dirA, dirB); break;
        case 'n': c = CompareNames(st, a, b); break;
        case 'N': c = -CompareNames(st, a, b); break;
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

// The first eight bytes of name through the key map, the first in the top
// byte, so that unsigned order is the name comparison's order on them; the
// end of the name and what follows it are 0.
static uint64_t NameKey(const unsigned char* keyMap, const char* name)
{
    const auto* p = reinterpret_cast<const unsigned char*>(name);
    uint64_t key = 0;
    for (int shift = 56; shift >= 0 && *p; shift -= 8) key |= uint64_t{keyMap[*p++]} << shift;
    return key;
}

// Puts the smaller key of a and b into a, without a branch.
static inline void Exchange(SortEntry* a, SortEntry* b)
{
    bool swap = b->key < a->key;
    SortEntry lo = swap ? *b : *a;
    SortEntry hi = swap ? *a : *b;
    *a = lo;
    *b = hi;
}

// Merges the sorted runs [l, lend) and [r, rend) into out.  The choice of
// the next entry is a select, not a branch: for keys in no particular order
// a branch would be mispredicted half the time.
static void MergeRuns(const SortEntry* l, const SortEntry* lend, const SortEntry* r,
                      const SortEntry* rend, SortEntry* out)
{
    while (l < lend && r < rend) {
        bool right = r->key < l->key;
        *out++ = *(right ? r : l);
        r += right;
        l += !right;
    }
    while (l < lend) *out++ = *l++;
    while (r < rend) *out++ = *r++;
}

// Merges the sorted runs [l, l + n) and [l + n, l + 2n) into out from both
// ends at once: the front takes the n smallest entries, the back the n
// largest, equal keys counting the left run's first, so the two never take
// the same entry, and neither runs past its run.  Each end is a chain of
// loads that waits on the one before; two independent chains take about
// the time of one.
static void MergeEqualRuns(const SortEntry* l, size_t n, SortEntry* out)
{
    const SortEntry* r = l + n;
    const SortEntry* lLast = r - 1;
    const SortEntry* rLast = r + n - 1;
    SortEntry* outLast = out + 2 * n - 1;
    for (size_t i = 0; i < n; i++) {
        bool right = r->key < l->key;
        *out++ = *(right ? r : l);
        r += right;
        l += !right;
        bool left = rLast->key < lLast->key;
        *outLast-- = *(left ? lLast : rLast);
        lLast -= left;
        rLast -= !left;
    }
}

// Sorts entries [0, n) by key through buf (room for n): runs of four by a
// network, then merges of doubling width.
static void MergeSortKeys(SortEntry* entries, SortEntry* buf, size_t n)
{
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        SortEntry* e = entries + i;
        Exchange(e, e + 1);
        Exchange(e + 2, e + 3);
        Exchange(e, e + 2);
        Exchange(e + 1, e + 3);
        Exchange(e + 1, e + 2);
    }
    if (n - i == 3) Exchange(entries + i + 1, entries + i + 2);
    if (n - i >= 2) Exchange(entries + i, entries + i + 1);
    if (n - i == 3) Exchange(entries + i + 1, entries + i + 2);
    SortEntry* from = entries;
    SortEntry* to = buf;
    for (size_t width = 4; width < n; width *= 2) {
        for (size_t at = 0; at < n; at += 2 * width) {
            size_t mid = std::min(at + width, n), end = std::min(at + 2 * width, n);
            if (end - at == 2 * width) {
                MergeEqualRuns(from + at, width, to + at);
            } else {
                MergeRuns(from + at, from + mid, from + mid, from + end, to + at);
            }
        }
        std::swap(from, to);
    }
    if (from != entries) memcpy(entries, from, n * sizeof *entries);
}

// Keys the entries of [first, last), whose names agree without case in
// their first eight bytes (IMG_20240101_1200.JPG, IMG_20240101_1305.JPG),
// by the eight bytes after the longest start that all of them share that
// way: the names agree on that start, so the order of the new keys is still
// the order of the names.  Returns whether they have new keys (not when the
// names are shorter than eight bytes, and so equal without case).
static bool RekeySharedStart(const SortState* st, SortEntry* first, SortEntry* last)
{
    const auto* lead = reinterpret_cast<const unsigned char*>(first->node->name);
    size_t shared = strlen(first->node->name);
    if (shared < 8) return false;
    for (const SortEntry* e = first + 1; e < last && shared > 8; e++) {
        const auto* name = reinterpret_cast<const unsigned char*>(e->node->name);
        // A mapped byte is 0 only at the end of a name, so no name is
        // shorter than the start they share.
        size_t i = 8;
        while (i < shared && st->keyMap[name[i]] == st->keyMap[lead[i]]) i++;
        shared = i;
    }
    const uint64_t flip = st->descending ? ~uint64_t{0} : 0;
    for (SortEntry* e = first; e < last; e++) {
        e->key = NameKey(st->keyMap, e->node->name + shared) ^ flip;
    }
    return true;
}

// Calls sortRun(run, end) for each run of two or more equal keys in
// [first, last).
template <typename SortRun>
static void ForEqualKeys(SortEntry* first, SortEntry* last, SortRun sortRun)
{
    for (SortEntry* run = first; run + 1 < last;) {
        SortEntry* end = run + 1;
        while (end < last && end->key == run->key) end++;
        if (end - run > 1) sortRun(run, end);
        run = end;
    }
}

// Sorts one kind's part of a keyed list, buf giving room for as many
// entries.  Entries of equal keys are keyed again past the start their
// names share and sorted once more; where those keys agree too, the full
// name comparison decides, and for equal names the keys after the name key.
// Only names that reach that comparison can be equal without case: there
// *caseTwins is set when two of them are.
static void SortKeyed(const SortState* st, SortEntry* first, SortEntry* last, SortEntry* buf,
                      bool* caseTwins)
{
    const int sign = st->descending ? -1 : 1;
    auto compareFully = [st, sign, caseTwins](SortEntry* run, SortEntry* end) {
        std::sort(run, end, [st, sign](const SortEntry& a, const SortEntry& b) {
            int c = sign * CompareNames(st, a.node, b.node);
            if (!c) c = CompareNodes(st, st->spec + 2, a.node, b.node);
            return c < 0;
        });
        for (SortEntry* e = run; e + 1 < end && !*caseTwins; e++) {
            if (SameWithoutCase(st, e->node, e[1].node)) *caseTwins = true;
        }
    };
    // Keys all alike (a directory of camera names) are one run already.
    uint64_t differ = 0;
    for (const SortEntry* e = first; e < last; e++) differ |= e->key ^ first->key;
    if (differ) MergeSortKeys(first, buf, static_cast<size_t>(last - first));
    ForEqualKeys(first, last, [&](SortEntry* run, SortEntry* end) {
        if (RekeySharedStart(st, run, end)) {
            MergeSortKeys(run, buf, static_cast<size_t>(end - run));
            ForEqualKeys(run, end, compareFully);
        } else {
            compareFully(run, end);
        }
    });
}

// Whether a name of the sorted part [few, fewEnd) equals one of the sorted
// part [many, manyEnd) without case: each of the few is looked for in the
// many by halving, as a list's directories are usually far fewer than its
// files.
static bool PartsShareName(const SortState* st, const SortEntry* few, const SortEntry* fewEnd,
                           const SortEntry* many, const SortEntry* manyEnd)
{
    const int sign = st->descending ? -1 : 1;
    for (; few < fewEnd; few++) {
        const auto* name = reinterpret_cast<const unsigned char*>(few->node->name);
        auto before = [st, sign](const SortEntry& e, const unsigned char* n) {
            return sign * CompareWithoutCase(st, reinterpret_cast<const unsigned char*>(e.node->name), n) < 0;
        };
        const SortEntry* at = std::lower_bound(many, manyEnd, name, before);
        if (at < manyEnd && SameWithoutCase(st, at->node, few->node)) return true;
    }
    return false;
}

// Puts the nodes of list into the work array in listing order, keyed ones
// with their keys, growing the array to the list's length when it is longer
// than every list before.  Returns the length, or 0 when the array cannot
// grow.
static size_t GatherList(SortState* st, TreeNode* list)
{
    const uint64_t flip = st->descending ? ~uint64_t{0} : 0;
    size_t n = 0;
    TreeNode* node = list;
    for (;;) {
        if (st->keyed) {
            for (; node && n < st->capacity; node = node->next) {
                st->work[n++] = {NameKey(st->keyMap, node->name) ^ flip, node};
            }
        } else {
            for (; node && n < st->capacity; node = node->next) st->work[n++] = {0, node};
        }
        if (!node) return n;
        size_t count = n;
        for (TreeNode* rest = node; rest; rest = rest->next) count++;
        // A keyed sort merges into a second half.
        const size_t slots = st->keyed ? 2 : 1;
        if (count > SIZE_MAX / sizeof(SortEntry) / slots) return 0;
        auto* grown = static_cast<SortEntry*>(realloc(st->work, slots * count * sizeof(SortEntry)));
        if (!grown) return 0;
        st->work = grown;
        st->capacity = count;
    }
}

// Sorts *list alone.  Returns false, the list keeping its order, when the
// work array cannot grow.  *firstDir and *dirs tell where the directories,
// the only nodes with children, are in the sorted list; *distinct, when
// given, whether the sort has shown that no two names of the list, files
// and directories together, are equal without case.
static bool SortOneList(SortState* st, TreeNode** list, TreeNode** firstDir, size_t* dirs,
                        bool* distinct = nullptr)
{
    if (distinct) *distinct = false;
    size_t count = GatherList(st, *list);
    if (count == 0) return *list == nullptr;
    SortEntry* work = st->work;
    *firstDir = nullptr;
    *dirs = count;
    if (st->keyed) {
        // Each kind gets its own part of the array, in the kind key's order.
        SortEntry* split = std::partition(work, work + count, [st](const SortEntry& e) {
            return ((e.node->attr & FILE_DIRECTORY) != 0) == st->dirsFirst;
        });
        bool caseTwins = false;
        SortKeyed(st, work, split, work + count, &caseTwins);
        SortKeyed(st, split, work + count, work + count, &caseTwins);
        if (distinct && !caseTwins) {
            SortEntry* end = work + count;
            bool firstFewer = split - work <= end - split;
            *distinct = firstFewer ? !PartsShareName(st, work, split, split, end)
                                   : !PartsShareName(st, split, end, work, split);
        }
        SortEntry* dir = st->dirsFirst ? work : split;
        *dirs = static_cast<size_t>(st->dirsFirst ? split - work : work + count - split);
        *firstDir = *dirs ? dir->node : nullptr;
    } else {
        std::sort(work, work + count, [st](const SortEntry& a, const SortEntry& b) {
            return CompareNodes(st, st->spec, a.node, b.node) < 0;
        });
    }
    for (size_t i = 0; i + 1 < count; i++) work[i].node->next = work[i + 1].node;
    work[count - 1].node->next = nullptr;
    *list = work[0].node;
    if (!st->keyed) *firstDir = *list;
    return true;
}

// Sorts *list, then each of its nodes' children, depth-first.  A list for
// which the work array cannot grow keeps its order, and so do those below.
static void SortList(SortState* st, TreeNode** list)
{
    TreeNode* node;
    size_t dirs;
    if (!SortOneList(st, list, &node, &dirs)) return;
    // The work array is reused below: from here on only the list is read.
    for (size_t i = 0; i < dirs && node; i++, node = node->next) {
        if (node->children) SortList(st, &node->children);
    }
}

static void StartSort(SortState* st, const char* spec)
{
    st->spec = spec;
    for (int c = 0; c < 256; c++) st->keyMap[c] = IsLeadByte(static_cast<unsigned char>(c))
                                                      ? static_cast<unsigned char>(c)
                                                      : upperCaseMap[c];
    // The end of a name is a 0 whatever the map says, so a prefix sorts first.
    st->keyMap[0] = 0;
    // A key stands for the name's first bytes only while no byte of a name
    // maps to the 0 that ends one.
    bool keysHold = std::find(st->keyMap + 1, st->keyMap + 256, 0) == st->keyMap + 256;
    st->keyed = keysHold && (spec[0] == 'F' || spec[0] == 'f') && (spec[1] == 'n' || spec[1] == 'N');
    st->dirsFirst = spec[0] == 'f';
    st->descending = st->keyed && spec[1] == 'N';
    st->asciiFold = st->keyed;
    for (int c = 1; c < 256; c++) {
        if (st->keyMap[c] != (c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c)) st->asciiFold = false;
    }
    st->work = nullptr;
    st->capacity = 0;
}

void SortTree(DirTree* tree, const char* spec)
{
    if (!tree) return;
    SortState st;
    StartSort(&st, spec);
    SortList(&st, &tree->top);
    free(st.work);
}

// ---- One list at a time ------------------------------------------------------

struct ListSort : SortState {};

ListSort* BeginListSort(const char* spec)
{
    auto* sort = static_cast<ListSort*>(malloc(sizeof(ListSort)));
    if (sort) StartSort(sort, spec);
    return sort;
}

bool SortTreeList(ListSort* sort, TreeNode** list, bool* distinct)
{
    TreeNode* firstDir;
    size_t dirs;
    if (!sort) {
        if (distinct) *distinct = false;
        return false;
    }
    return SortOneList(sort, list, &firstDir, &dirs, distinct);
}

const unsigned char* NameKeyMap(const ListSort* sort)
{
    return sort->keyMap;
}

bool NameKeyMapFoldsAsciiOnly(const ListSort* sort)
{
    return sort->asciiFold;
}

void EndListSort(ListSort* sort)
{
    if (!sort) return;
    free(sort->work);
    free(sort);
}
