// Cost of SortTree on a tree shaped like the side-by-side benchmark's: about
// 100 entries in every directory, three levels of ten subdirectories, DOS
// names (FILE0001.TXT, DIR001) mostly in upper case, or camera names that
// share their first 14 bytes (IMG_20240101_0001.JPG), in listing order.  The
// tree is listed from memory, read once, and put back into its listing
// order (untimed) before every sort.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "match/match.h"
#include "platform/platform.h"
#include "walk/tree.h"

namespace {

constexpr int FANOUT = 10;
constexpr int LEVELS = 3;
constexpr int PER_DIR = 90;

bool cameraNames;   // the files' names, for the tree read next

struct Listing {
    std::vector<DirEntry> entries;
    size_t next;
};

// The entries of dir, generated from its path: its depth decides whether it
// has subdirectories, its path seeds the names and their order.
int MemOpen(const char* dir, DirSearch* search)
{
    int depth = 0;   // components of the path: "/t/" is 1
    for (const char* p = dir; *p; p++) depth += *p != '/' && (p == dir || p[-1] == '/');
    auto* listing = new Listing{{}, 0};
    std::mt19937 rng(static_cast<unsigned>(std::hash<std::string>{}(dir)));
    static const char* stems[] = {"FILE", "DATA", "READ", "MEMO", "LTR_", "RPT-", "INV$", "BAK~"};
    static const char* exts[] = {"TXT", "DOC", "DAT", "BAS", "EXE", "C", "H", "001"};
    int dirs = depth <= LEVELS ? FANOUT : 0;
    for (int i = 0; i < PER_DIR + (depth <= LEVELS ? 0 : FANOUT); i++) {
        DirEntry e{};
        if (cameraNames) {
            snprintf(e.name, sizeof e.name, "IMG_20240101_%04d.JPG", i);
        } else {
            snprintf(e.name, sizeof e.name, "%s%04d.%s", stems[rng() % 8], i, exts[rng() % 8]);
        }
        listing->entries.push_back(e);
    }
    for (int i = 0; i < dirs; i++) {
        DirEntry e{};
        snprintf(e.name, sizeof e.name, "DIR%03d", i);
        e.attr = FILE_DIRECTORY;
        listing->entries.push_back(e);
    }
    for (DirEntry& e : listing->entries) {
        unsigned r = rng() % 10;
        if (r == 0) for (char* p = e.name; *p; p++) *p = static_cast<char>(tolower(*p));
        if (r == 1) for (char* p = e.name + 1; *p; p++) *p = static_cast<char>(tolower(*p));
    }
    std::shuffle(listing->entries.begin(), listing->entries.end(), rng);
    search->handle = listing;
    return 0;
}

int MemNext(DirSearch* search, DirEntry* entry)
{
    auto* listing = static_cast<Listing*>(search->handle);
    if (listing->next == listing->entries.size()) return 1;
    *entry = listing->entries[listing->next++];
    return 0;
}

int MemClose(DirSearch* search)
{
    delete static_cast<Listing*>(search->handle);
    return 0;
}

int MemFsName(const char*, char* buf, int size)
{
    snprintf(buf, static_cast<size_t>(size), "ext4");
    return 0;
}

int MemDevice(DirSearch*, uint64_t* device)
{
    *device = 1;
    return 0;
}

const DirListOps memDirListOps = {MemOpen, MemNext, MemClose, MemDevice};
const FsNameOps memFsNameOps = {MemFsName};

// Every list of the tree, as the address of its head and its nodes in order.
struct SavedList {
    TreeNode** head;
    std::vector<TreeNode*> nodes;
};

void SaveLists(TreeNode** head, std::vector<SavedList>* out)
{
    SavedList saved{head, {}};
    for (TreeNode* node = *head; node; node = node->next) saved.nodes.push_back(node);
    out->push_back(saved);
    for (TreeNode* node = *head; node; node = node->next) {
        if (node->children) SaveLists(&node->children, out);
    }
}

void RestoreLists(const std::vector<SavedList>& lists)
{
    for (const SavedList& list : lists) {
        TreeNode* next = nullptr;
        for (size_t i = list.nodes.size(); i-- > 0;) {
            list.nodes[i]->next = next;
            next = list.nodes[i];
        }
        *list.head = next;
    }
}

void BM_SortTree(benchmark::State& state, const char* spec, bool camera)
{
    LoadNationalTables();
    cameraNames = camera;
    dirListOps = &memDirListOps;
    fsNameOps = &memFsNameOps;
    int error = 0;
    DirTree* tree = ReadTree("/t", "*", READ_NODOTS | READ_RECURSE, &error);
    ResetPlatform();
    if (!tree) {
        state.SkipWithError("ReadTree failed");
        return;
    }
    std::vector<SavedList> lists;
    SaveLists(&tree->top, &lists);
    size_t entries = 0;
    for (const SavedList& list : lists) entries += list.nodes.size();
    for (auto _ : state) {
        state.PauseTiming();
        RestoreLists(lists);
        state.ResumeTiming();
        SortTree(tree, spec);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * entries));
    FreeTree(tree);
}
BENCHMARK_CAPTURE(BM_SortTree, walker_order, "Fnest", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SortTree, general_order, "F?nest", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SortTree, walker_order_camera, "Fnest", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SortTree, general_order_camera, "F?nest", true)
    ->Unit(benchmark::kMillisecond);

}  // namespace
