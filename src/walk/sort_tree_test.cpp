#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "walk/fake_tree.h"

using namespace walk_fake;

class SortTreeTest : public WalkTest {
protected:
    // Reads /w (with everything below it), sorts it by spec and returns the
    // names of its top list in order, each directory's sorted list after it
    // in brackets.
    std::string Sorted(const char* spec)
    {
        int error = 0;
        DirTree* read = ReadTree("/w", "*", READ_NODOTS | READ_RECURSE, &error);
        EXPECT_NE(nullptr, read);
        SortTree(read, spec);
        std::string out = Names(TreeTop(read));
        FreeTree(read);
        return out;
    }
    static std::string Names(const TreeNode* list)
    {
        std::string out;
        for (const TreeNode* node = list; node; node = node->next) {
            if (!out.empty()) out += ' ';
            out += node->name;
            if (node->children) out += " [" + Names(node->children) + "]";
        }
        return out;
    }
};

TEST_F(SortTreeTest, NamesCompareWithoutCaseFirstThenByTheirBytes)
{
    for (const char* name : {"Readme", "B", "AB_", "README", "a", "ABC", "ab"}) {
        tree.Add(std::string("/w/") + name);
    }
    EXPECT_EQ("a ab ABC AB_ B README Readme", Sorted("n"));
    EXPECT_EQ("Readme README B AB_ ABC ab a", Sorted("N"));
}

TEST_F(SortTreeTest, EveryKeyLetter)
{
    // name, size, time
    tree.Add("/w/x.c", 30, 100);
    tree.Add("/w/y", 10, 300);
    tree.Add("/w/z.B", 20, 200);
    tree.Add("/w/.a", 40, 50);
    tree.Add("/w/d/");
    tree.Add("/w/d/k.Z");
    tree.Add("/w/d/k.y");
    struct Case {
        const char* spec;
        const char* order;
    };
    const Case cases[] = {
        {"Fn", ".a x.c y z.B d [k.y k.Z]"},
        {"fn", "d [k.y k.Z] .a x.c y z.B"},
        // No extension comes first; a leading '.' does not start one.
        {"Fen", ".a y z.B x.c d [k.y k.Z]"},
        {"FEn", "x.c z.B .a y d [k.Z k.y]"},
        {"Fsn", "y z.B x.c .a d [k.y k.Z]"},
        {"FSn", ".a x.c z.B y d [k.y k.Z]"},
        {"Ftn", ".a x.c z.B y d [k.y k.Z]"},
        {"FTn", "y z.B x.c .a d [k.y k.Z]"},
        // Unknown letters compare equal and leave the decision to the next.
        {"F?n", ".a x.c y z.B d [k.y k.Z]"},
        {"Fnest", ".a x.c y z.B d [k.y k.Z]"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.order, Sorted(c.spec)) << c.spec;
}

TEST_F(SortTreeTest, LeadBytesCompareUnmappedTrailBytesMapped)
{
    // A code page where 0xE0 upper-cases to 0xC0 but is also a lead byte.
    upperCaseMap[0xE0] = 0xC0;
    leadByteTable[0xE0] = 1;
    tree.Add("/w/\xE0z");
    tree.Add("/w/\xC5z");
    tree.Add("/w/\xE0" "b");
    tree.Add("/w/\xE0" "A");
    EXPECT_EQ("\xC5z \xE0" "A \xE0" "b \xE0z", Sorted("n"));
}

TEST_F(SortTreeTest, ByteMappedToZeroHandsTheDecisionToThePlainBytes)
{
    // Where a byte of a name maps to the 0 that ends the other, the plain
    // bytes decide at once, in the walker's order as in any other.
    upperCaseMap[0x7F] = 0;
    tree.Add("/w/x");
    tree.Add("/w/X\x7F" "a");
    EXPECT_EQ("X\x7F" "a x", Sorted("F?n"));
    EXPECT_EQ("X\x7F" "a x", Sorted("Fn"));
}

// The order the key letters give, written out from the rules: names compare
// by their bytes through the upper-case map (lead bytes as they are, the end
// as a 0, so a prefix first), then by their plain bytes; no extension comes
// before one; the first letter that tells two entries apart decides.
namespace {

struct RefEntry {
    std::string name;
    bool dir;
    int64_t size;
    int64_t modTime;
};

std::vector<int> Mapped(const std::string& name)
{
    std::vector<int> out;
    for (unsigned char c : name) out.push_back(leadByteTable[c] ? c : upperCaseMap[c]);
    return out;
}

std::vector<int> Plain(const std::string& name)
{
    std::vector<int> out;
    for (unsigned char c : name) out.push_back(c);
    return out;
}

int RefCompareNames(const std::string& a, const std::string& b)
{
    for (auto [x, y] : {std::pair{Mapped(a), Mapped(b)}, std::pair{Plain(a), Plain(b)}}) {
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// The text from the last '.' that is neither the first byte nor the second
// byte of a double-byte character; -1 when there is none.
int RefExtension(const std::string& name)
{
    int dot = -1;
    for (size_t i = 0; i < name.size(); i++) {
        if (leadByteTable[static_cast<unsigned char>(name[i])] && i + 1 < name.size()) {
            i++;
        } else if (name[i] == '.' && i > 0) {
            dot = static_cast<int>(i);
        }
    }
    return dot;
}

int RefCompare(const char* spec, const RefEntry& a, const RefEntry& b)
{
    auto order = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
    for (const char* key = spec; *key; key++) {
        int ea = RefExtension(a.name), eb = RefExtension(b.name);
        int ext = ea < 0 || eb < 0 ? order(ea >= 0, eb >= 0)
                                   : RefCompareNames(a.name.substr(ea), b.name.substr(eb));
        int c = 0;
        switch (*key) {
        case 'f': case 'F': c = order(a.dir, b.dir) * (*key == 'F' ? 1 : -1); break;
        case 'n': case 'N': c = RefCompareNames(a.name, b.name) * (*key == 'n' ? 1 : -1); break;
        case 'e': case 'E': c = ext * (*key == 'e' ? 1 : -1); break;
        case 's': case 'S': c = order(a.size, b.size) * (*key == 's' ? 1 : -1); break;
        case 't': case 'T': c = order(a.modTime, b.modTime) * (*key == 't' ? 1 : -1); break;
        }
        if (c) return c;
    }
    return 0;
}

}  // namespace

TEST_F(SortTreeTest, GeneratedTreesSortAsTheRulesSay)
{
    // Bytes that provoke every rule: case pairs, '.', bytes from 0x80 that
    // map (0xE0 also being a lead byte in the second table), a lead byte.
    const std::string alphabet = "aAbBzZ._~\x81\xC0\xE0\xE1\xFF";
    // Starts shared by many names, so that they agree in their first eight
    // bytes, or in their first eight without case.
    const std::vector<std::string> starts = {"",         "",         "",        "readme.t",
                                             "README.T", "ReadMe.T", "\x81z.abcd", "abcdefghij"};
    const std::vector<std::string> sharedStarts[] = {{"abzz.~bbaz", "ABZZ.~BBAZ", "AbZz.~bBaZ"},
                                                     {"\xE1\xC1zzzz.zz", "\xC1\xE1ZZZZ.ZZ"}};
    const char* specs[] = {
        // Kind, then name: the walker's order and its relatives.
        "Fn", "FN", "fn", "fN", "Fnest", "FNEST", "fnEST", "fNest", "Fnx",
        // Other orders.
        "n", "N", "F?n", "enF", "ENf", "sFN", "StN", "Tfn", "nF"};
    std::mt19937 rng(7);
    for (bool national : {false, true}) {
        SetAsciiTables();
        if (national) {
            upperCaseMap[0xE0] = 0xC0;
            upperCaseMap[0xE1] = 0xC1;
            upperCaseMap[0xFF] = 'B';
            leadByteTable[0x81] = 1;
            leadByteTable[0xE0] = 1;
        }
        for (int round = 0; round < 12; round++) {
            // Files and empty directories of random names; d1, D2 and d1/e
            // hold lists of their own.
            auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
            std::map<std::string, std::vector<RefEntry>> lists;
            const char* dirs[] = {"/w", "/w/d1", "/w/D2", "/w/d1/e"};
            for (const char* dir : dirs) {
                std::vector<RefEntry>& list = lists[dir];
                std::set<std::string> taken;
                size_t count = std::string(dir) == "/w/d1/e" ? pick(3) : 1 + pick(40);
                // Some lists whose names all share a start of more than
                // eight bytes without case (the second pair only in the
                // national table).
                const auto* shared = pick(3) ? nullptr : &sharedStarts[pick(2)];
                for (size_t i = 0; i < count; i++) {
                    std::string name = shared ? (*shared)[pick(shared->size())]
                                              : starts[pick(starts.size())];
                    size_t tail = pick(shared ? 4 : 10);
                    for (size_t k = 0; k < tail || name.empty(); k++) {
                        name += alphabet[pick(alphabet.size())];
                    }
                    // Now and then a name of the list in another case.
                    if (!list.empty() && pick(4) == 0) {
                        name = list[pick(list.size())].name;
                        for (char& c : name) {
                            if (isalpha(static_cast<unsigned char>(c))) c ^= 0x20;
                        }
                    }
                    if (name == "." || name == ".." || !taken.insert(name).second) continue;
                    list.push_back({name, pick(5) == 0, static_cast<int64_t>(pick(3)),
                                    static_cast<int64_t>(pick(3))});
                }
            }
            for (size_t d = 1; d < std::size(dirs); d++) {
                std::string path = dirs[d];
                std::vector<RefEntry>& parent = lists[path.substr(0, path.rfind('/'))];
                parent.insert(parent.begin() + static_cast<long>(pick(parent.size() + 1)),
                              {path.substr(path.rfind('/') + 1), true, 0, 0});
            }
            tree = FakeTree();
            for (const char* dir : dirs) {
                for (const RefEntry& e : lists[dir]) {
                    tree.Add(std::string(dir) + "/" + e.name + (e.dir ? "/" : ""), e.size,
                             e.modTime);
                }
            }
            for (const char* spec : specs) {
                std::function<std::string(const std::string&)> expect =
                    [&](const std::string& dir) {
                        std::vector<RefEntry> list = lists[dir];
                        std::sort(list.begin(), list.end(), [spec](const auto& a, const auto& b) {
                            return RefCompare(spec, a, b) < 0;
                        });
                        std::string out;
                        for (const RefEntry& e : list) {
                            out += (out.empty() ? "" : " ") + e.name;
                            std::string path = dir + "/" + e.name;
                            auto below = lists.find(path);
                            if (below != lists.end() && !below->second.empty()) {
                                out += " [" + expect(path) + "]";
                            }
                        }
                        return out;
                    };
                ASSERT_EQ(expect("/w"), Sorted(spec))
                    << "spec " << spec << ", national " << national << ", round " << round;
            }
        }
    }
}

// Whether the sort of one list shows that no two of its names are equal
// without case; each case is a list of its own, read from /w.
TEST_F(SortTreeTest, ListSortTellsWhetherNamesDifferWithoutCase)
{
    struct Case {
        const char* keys;
        std::vector<const char*> entries;   // a trailing '/' for a directory
        bool distinct;
    };
    const std::vector<Case> cases = {
        {"Fnest", {"a", "b", "c"}, true},
        {"Fnest", {"b", "a", "B"}, false},
        {"Fnest", {"readme.txt", "README.TXT"}, false},
        {"Fnest", {"IMG_20240101_1200.JPG", "IMG_20240101_1305.JPG"}, true},
        {"Fnest", {"IMG_20240101_1200.JPG", "IMG_20240101_1305.JPG", "img_20240101_1200.jpg"}, false},
        {"Fnest", {"abcdefgh_shared_tail_1", "ABCDEFGH_shared_tail_2"}, true},
        // A file and a directory: the fewer of the two kinds are looked for
        // among the others.
        {"Fnest", {"doc", "DOC/"}, false},
        {"Fnest", {"a", "b", "c", "d", "C/"}, false},
        {"Fnest", {"a/", "b/", "c/", "d/", "C"}, false},
        {"Fnest", {"a", "b", "c", "d/", "e/"}, true},
        {"Fnest", {"a", "e", "z", "A/", "E/", "Z/"}, false},
        {"fNest", {"a", "b", "c", "B/"}, false},
        {"fNest", {"a", "c", "z", "B/", "Y/"}, true},
        {"fNest", {"a/", "c/", "z/", "y", "Z"}, false},
        // Sorts that do not compare names first show nothing.
        {"s", {"a", "b"}, false},
        {"nF", {"a", "b"}, false},
    };
    for (size_t i = 0; i < cases.size(); i++) {
        const Case& c = cases[i];
        tree = FakeTree();
        for (const char* entry : c.entries) tree.Add(std::string("/w/") + entry);
        int error = 0;
        DirTree* read = ReadTree("/w", "*", READ_NODOTS, &error);
        ASSERT_NE(nullptr, read);
        TreeNode* top = TreeTop(read);
        ListSort* sort = BeginListSort(c.keys);
        bool distinct = !c.distinct;
        EXPECT_TRUE(SortTreeList(sort, &top, &distinct));
        EndListSort(sort);
        EXPECT_EQ(c.distinct, distinct) << "case " << i << " " << c.keys << " " << Names(top);
        FreeTree(read);
    }
}
