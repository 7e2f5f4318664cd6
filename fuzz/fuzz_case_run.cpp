// Fuzz target for the case rule as a run takes it: one name, given to the
// entry processor once in check mode and once for real, on a platform whose
// renames all succeed.  The first byte picks the switches and the locale
// (C.UTF-8, or GB18030 where such a locale can be had: set LOCPATH to a
// folder made by "localedef -i zh_CN -f GB18030 DIR/zh_CN.GB18030"); the
// rest, up to a zero byte, is the name, its '/' bytes taken as '_'.
// Checks:
// - the check predicts the run: the same changes and failures counted;
// - a rename's new name takes at most 255 bytes;
// - no byte is lost: in UTF-8 every byte that begins no valid character is
//   kept, in order, and so is every ASCII byte that is no letter; in
//   GB18030 the name keeps its length and every character boundary.
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "convert/entry_work.h"
#include "convert/process_entry.h"
#include "match/match.h"
#include "match/unicode_case.h"
#include "platform/platform.h"
#include "journal/journal_writer.h"
#include "run/options.h"
#include "run/run.h"

namespace {

std::vector<std::string> moves;
// The options of the input at hand, picked by its first byte.
Options options;

int FakeMove(const char*, const char* to)
{
    moves.emplace_back(to);
    return 0;
}
int FakeFsName(const char*, char* buf, int size)
{
    snprintf(buf, static_cast<size_t>(size), "ext4");
    return 0;
}
const MoveOps fakeMoveOps = {FakeMove};
const FsNameOps fakeFsNameOps = {FakeFsName};

// Switches to C.UTF-8 (0) or GB18030 (1); false when it cannot be had.
bool UseLocale(int which)
{
    static int current = -1;
    static bool gb18030 = true;
    if (which == current) return true;
    if (which == 1 && !gb18030) return false;
    const char* name = which == 0 ? "C.UTF-8" : "zh_CN.GB18030";
    if (!setlocale(LC_CTYPE, name)) {
        if (which == 0) abort();
        gb18030 = false;
        fprintf(stderr, "no GB18030 locale (LOCPATH): UTF-8 names only\n");
        return false;
    }
    LoadNationalTables();
    current = which;
    return true;
}

struct Outcome {
    int changed;
    int failed;
    std::vector<std::string> moves;
};

Outcome Convert(const std::string& name, bool check)
{
    options.checkOnly = check;
    static JournalWriter journal;   // never started: steps go unrecorded
    Run run(options, journal);
    auto work = std::make_unique<EntryWork>(run);
    moves.clear();
    TreeNode node = {};
    std::string copy = name;
    node.name = copy.data();
    std::string path = "/d/" + name;
    if (ProcessEntry(*work, path.c_str(), &node) != 0) abort();
    return {work->counts.changed, work->counts.failed, moves};
}

// The bytes of s that a conversion must keep as they are, in order.
std::string KeptBytes(const std::string& s)
{
    std::string kept;
    for (size_t i = 0; i < s.size();) {
        int32_t c;
        const int len = DecodeUtf8(s.data() + i, s.size() - i, &c);
        const unsigned char b = static_cast<unsigned char>(s[i]);
        const bool letter = (b | 0x20) >= 'a' && (b | 0x20) <= 'z';
        if (c < 0 || (b < 0x80 && !letter)) kept += s[i];
        i += static_cast<size_t>(len);
    }
    return kept;
}

std::vector<int> Boundaries(const std::string& s)
{
    std::vector<int> out;
    for (size_t i = 0; i < s.size(); i += static_cast<size_t>(CharLen(s.c_str() + i))) {
        out.push_back(static_cast<int>(i));
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const uint8_t config = data[0];
    const int locale = (config >> 6) & 1;
    if (!UseLocale(locale)) return 0;
    std::string name(reinterpret_cast<const char*>(data + 1), size - 1);
    name.resize(strlen(name.c_str()));
    for (char& c : name)
        if (c == '/') c = '_';
    if (name.empty() || name.size() > NAME_MAX_LEN || name == "." || name == "..") return 0;

    options = Options();
    moveOps = &fakeMoveOps;
    fsNameOps = &fakeFsNameOps;
    options.quiet = Quiet::Silent;
    CaseRule& rule = options.caseRule;
    rule.mode = config & 1          ? CaseMode::Lower
                : (config >> 1) & 1 ? CaseMode::Upper
                : (config >> 2) & 1 ? CaseMode::MoreMixed
                                    : CaseMode::Mixed;
    rule.force = (config >> 3) & 1;
    // The parts as -n and -e choose them: bit 4 leaves out the extension,
    // bit 5 the body, and both together are both parts.
    options.convertBody = !((config >> 5) & 1);
    options.convertExt = !((config >> 4) & 1);
    rule.partsChosen = (config >> 4) & 3;
    if (!options.convertBody && !options.convertExt) options.convertBody = options.convertExt = true;

    const Outcome checked = Convert(name, true);
    const Outcome run = Convert(name, false);
    if (checked.changed != run.changed || checked.failed != run.failed) abort();
    if (!checked.moves.empty() || run.moves.size() != static_cast<size_t>(run.changed)) abort();
    for (const std::string& to : run.moves) {
        const std::string newName = to.substr(3);
        if (newName.size() > NAME_MAX_LEN) abort();
        if (newName == name) abort();
        if (locale == 0 && KeptBytes(newName) != KeptBytes(name)) abort();
        if (locale == 1 && (newName.size() != name.size() || Boundaries(newName) != Boundaries(name))) abort();
    }
    ResetPlatform();
    return 0;
}
