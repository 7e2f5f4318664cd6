// A recording in-memory directory tree for the walker's tests: it stands
// in for the listing, current-directory and file-system-name services,
// logs every listing it opens and can be told to fail.
#pragma once

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "match/match.h"
#include "platform/platform.h"
#include "walk/walk.h"

// Kept apart from the other modules' fakes, which share the test binary.
namespace walk_fake {

struct FakeEntry {
    std::string name;
    unsigned attr;
    int64_t size;
    int64_t modTime;
};

struct FakeTree {
    std::string cwd = "/w";                                // the current directory
    std::map<std::string, std::vector<FakeEntry>> dirs;    // by absolute path, no trailing '/'
    std::map<std::string, int> openErrors;                 // Open of that directory fails so
    int failNextCall = 0;                                  // the N-th Next fails (1-based)
    int nextCalls = 0;
    std::vector<std::string> opened;                       // every Open, as asked
    int openNow = 0;
    int openMost = 0;
    std::string fsName = "ext4";                           // of every device not in fsNames
    std::map<uint64_t, std::string> fsNames;
    int fsNameFailures = 0;                                // the first N name queries fail
    int fsNameCalls = 0;
    std::map<std::string, uint64_t> devices;               // by directory prefix; else 1

    FakeTree() { dirs["/"]; }

    // Absolute form of path: relative to cwd, '.' and '..' resolved, no
    // trailing '/' but the root's.
    std::string Normalize(const std::string& path) const
    {
        std::string rest = path;
        if (rest.empty() || rest[0] != '/') rest = cwd + "/" + rest;
        std::vector<std::string> parts;
        size_t i = 0;
        while (i <= rest.size()) {
            size_t j = rest.find('/', i);
            if (j == std::string::npos) j = rest.size();
            std::string part = rest.substr(i, j - i);
            if (part == "..") {
                if (!parts.empty()) parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            i = j + 1;
        }
        std::string out;
        for (const auto& part : parts) out += "/" + part;
        return parts.empty() ? "/" : out;
    }

    // Adds a file, or a directory for a path ending in '/', with its parents.
    void Add(const std::string& path, int64_t size = 0, int64_t modTime = 0, unsigned attr = 0)
    {
        bool isDir = path.back() == '/';
        std::string full = Normalize(path);
        if (isDir && dirs.count(full)) return;
        if (full.back() == '/') {   // a root
            dirs[full];
            return;
        }
        size_t slash = full.rfind('/');
        std::string parent = full.substr(0, slash);
        if (parent.empty() || parent.back() == ':') parent += "/";
        std::string name = full.substr(slash + 1);
        if (!dirs.count(parent)) Add(parent + "/");
        if (isDir) {
            dirs[full];
            attr |= FILE_DIRECTORY;
        }
        dirs[parent].push_back({name, attr, size, modTime});
    }

    bool IsFile(const std::string& full) const
    {
        size_t slash = full.rfind('/');
        std::string parent = full.substr(0, slash);
        if (parent.empty() || parent.back() == ':') parent += "/";
        auto it = dirs.find(parent);
        if (it == dirs.end()) return false;
        for (const auto& e : it->second) if (e.name == full.substr(slash + 1)) return true;
        return false;
    }
};

inline FakeTree* fakeTree;

struct FakeSearch {
    const std::vector<FakeEntry>* entries;
    size_t next;
    std::string dir;
};

inline int FakeOpen(const char* dir, DirSearch* search)
{
    FakeTree& t = *fakeTree;
    t.opened.push_back(dir);
    std::string full = t.Normalize(dir);
    auto err = t.openErrors.find(full);
    if (err != t.openErrors.end()) return err->second;
    auto it = t.dirs.find(full);
    if (it == t.dirs.end()) return t.IsFile(full) ? PERR_NOT_DIR : PERR_NOT_FOUND;
    search->handle = new FakeSearch{&it->second, 0, full};
    if (++t.openNow > t.openMost) t.openMost = t.openNow;
    return 0;
}

inline int FakeNext(DirSearch* search, DirEntry* entry)
{
    FakeTree& t = *fakeTree;
    if (++t.nextCalls == t.failNextCall) return PERR_ACCESS;
    auto* s = static_cast<FakeSearch*>(search->handle);
    if (s->next >= s->entries->size()) return 1;
    const FakeEntry& e = (*s->entries)[s->next++];
    snprintf(entry->name, sizeof entry->name, "%s", e.name.c_str());
    entry->size = e.size;
    entry->modTime = e.modTime;
    entry->attr = e.attr;
    return 0;
}

inline int FakeClose(DirSearch* search)
{
    delete static_cast<FakeSearch*>(search->handle);
    search->handle = nullptr;
    fakeTree->openNow--;
    return 0;
}

inline int FakeCurrentDir(char* buf, int size)
{
    snprintf(buf, static_cast<size_t>(size), "%s", fakeTree->cwd.c_str());
    return 0;
}

inline int FakeResolveDir(const char* dir, char* out, int size)
{
    std::string full = fakeTree->Normalize(dir);
    if (!fakeTree->dirs.count(full)) return fakeTree->IsFile(full) ? PERR_NOT_DIR : PERR_NOT_FOUND;
    if (static_cast<int>(full.size()) >= size) return PERR_NAME_TOO_LONG;
    memcpy(out, full.c_str(), full.size() + 1);
    return 0;
}

// The fake tree holds no symbolic links.
inline int FakeIsSymlink(const char*) { return 0; }

inline int FakeFsDevice(const char* path, uint64_t* device);

inline int FakeFsName(const char* path, char* buf, int size)
{
    FakeTree& t = *fakeTree;
    if (++t.fsNameCalls <= t.fsNameFailures) return PERR_INVALID;
    uint64_t device;
    FakeFsDevice(path, &device);
    auto it = t.fsNames.find(device);
    snprintf(buf, static_cast<size_t>(size), "%s", it != t.fsNames.end() ? it->second.c_str()
                                                                          : t.fsName.c_str());
    return 0;
}

inline int FakeFsDevice(const char* path, uint64_t* device)
{
    std::string full = fakeTree->Normalize(path);
    *device = 1;
    size_t best = 0;
    for (const auto& [prefix, id] : fakeTree->devices) {
        if (full.compare(0, prefix.size(), prefix) == 0 && prefix.size() > best) {
            best = prefix.size();
            *device = id;
        }
    }
    return 0;
}

inline int FakeDevice(DirSearch* search, uint64_t* device)
{
    return FakeFsDevice(static_cast<FakeSearch*>(search->handle)->dir.c_str(), device);
}

inline const DirListOps fakeDirListOps = {FakeOpen, FakeNext, FakeClose, FakeDevice};
inline const CurDirOps fakeCurDirOps = {FakeCurrentDir, FakeResolveDir, FakeIsSymlink};
inline const FsNameOps fakeFsNameOps = {FakeFsName};

// Points the listing, current-directory and file-system-name services at t.
inline void InstallFakeTree(FakeTree* t)
{
    fakeTree = t;
    dirListOps = &fakeDirListOps;
    curDirOps = &fakeCurDirOps;
    fsNameOps = &fakeFsNameOps;
}

// ---- Recording callback --------------------------------------------------

// Every entry presented, as its path and its walk flags: "/w/a FLD".
inline std::vector<std::string> presentedEntries;
// The callback's result for the entry with this path (0 for any other).
inline std::map<std::string, int> resultFor;

inline int RecordEntry(void*, const char* path, const TreeNode* node)
{
    std::string line = path;
    if (node) {
        line += ' ';
        if (node->walkFlags & NODE_FIRST) line += 'F';
        if (node->walkFlags & NODE_LAST) line += 'L';
        if (node->walkFlags & NODE_DIRMATCH) line += 'D';
    }
    presentedEntries.push_back(line);
    auto it = resultFor.find(path);
    return it == resultFor.end() ? 0 : it->second;
}

// Plain ASCII national tables: no lead bytes, case pairs 'a'..'z'.
inline void SetAsciiTables()
{
    for (int c = 0; c < 256; c++) {
        leadByteTable[c] = 0;
        upperCaseMap[c] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        lowerCaseMap[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
}

// The walker a callback was handed as its context by WalkTargetWith.
inline Walker& WalkerOf(void* context) { return *static_cast<Walker*>(context); }

// Walks target with walker, presenting each entry to callback with the
// walker itself as the context, recursively (-r) or not.  Returns what
// WalkTarget returns.
inline int WalkTargetWith(Walker& walker, const char* target, EntryCallback callback, bool recursive)
{
    walker.callback = callback;
    walker.context = &walker;
    return WalkTarget(walker, target, recursive);
}

// The state every walker test starts from: the real services, no
// file-system kind remembered, ASCII tables and no entry
// recorded yet.
inline void ResetWalkState()
{
    ResetPlatform();
    ResetFsKindCache();
    SetAsciiTables();
    presentedEntries.clear();
    resultFor.clear();
}

// Each test starts with a fresh fake tree behind the platform services,
// ASCII tables and a walker of its own, and puts the real services back.
// A test walks with -r by setting recursive.
class WalkTest : public ::testing::Test {
protected:
    FakeTree tree;
    Walker walker;
    bool recursive = false;
    void SetUp() override
    {
        ResetWalkState();
        InstallFakeTree(&tree);
    }
    void TearDown() override
    {
        ResetWalker(walker);
        ResetPlatform();
    }
    int Walk(const char* target, EntryCallback callback)
    {
        return WalkTargetWith(walker, target, callback, recursive);
    }
};

}  // namespace walk_fake
