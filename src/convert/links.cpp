// The links a run broke, told at its end.  The walk noted every link that
// led somewhere before the run, with its text; each worker noted the
// renames it made.  A link's text is walked component by component from
// its folder as the run found it, and every component that names a renamed
// entry is replaced by the entry's new name: a text that changes is one
// the renames touch.  Only those links are looked at again, so a tree
// whose links point at nothing renamed costs no more than its listing.
// A link whose path leads through another link is judged by its text
// alone: what lies behind the inner link is not followed.
#include "convert/links.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "rename/rename.h"
#include "run/output.h"
#include "walk/walk.h"

void NoteRenameForLinks(EntryWork& w, const char* path, const char* newName)
{
    if (!w.walker.links || !w.walker.links->any.load(std::memory_order_acquire)) return;
    const char* asRead = PathAsRead(w.walker, path);
    w.renamesForLinks.emplace_back(asRead, newName);
}

std::string PathAfterRenames(const std::string& path, const RenamedPaths& renamed)
{
    std::string out;
    size_t start = 1;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        auto it = renamed.find(path.substr(0, end));
        out += '/';
        out += it == renamed.end() ? path.substr(start, end - start) : it->second;
        start = end + 1;
    }
    return out.empty() ? "/" : out;
}

std::string TargetAfterRenames(const std::string& folder, const std::string& target, const RenamedPaths& renamed)
{
    // Where the text has led so far, as the run found the tree.
    std::string at = target[0] == '/' ? "" : folder;
    std::string out;
    size_t start = 0;
    for (;;) {
        size_t end = target.find('/', start);
        if (end == std::string::npos) end = target.size();
        std::string part = target.substr(start, end - start);
        if (part == "..") {
            at.resize(at.rfind('/') == std::string::npos ? 0 : at.rfind('/'));
        } else if (!part.empty() && part != ".") {
            at += '/';
            at += part;
            auto it = renamed.find(at);
            if (it != renamed.end()) part = it->second;
        }
        out += part;
        if (end == target.size()) break;
        out += '/';
        start = end + 1;
    }
    return out;
}

namespace {

struct Broken {
    std::string path;        // the link's path now (in check mode, after the run)
    std::string target;      // its text
    std::string newTarget;   // the text that leads where it led
};

// The links the renames broke, in the order of their paths.
std::vector<Broken> FindBroken(LinkSink& sink, const RenamedPaths& renamed, bool checkOnly)
{
    std::vector<Broken> broken;
    for (const FoundLink& link : sink.links) {
        size_t slash = link.path.rfind('/');
        std::string newTarget = TargetAfterRenames(link.path.substr(0, slash), link.target, renamed);
        if (newTarget == link.target) continue;
        std::string now = PathAfterRenames(link.path, renamed);
        // A real run asks the link itself: on a file system that ignores
        // case it may still lead where it led.
        if (!checkOnly && LinkResolves(now.c_str()) != 0) continue;
        broken.push_back({now, link.target, newTarget});
    }
    std::sort(broken.begin(), broken.end(), [](const Broken& a, const Broken& b) { return a.path < b.path; });
    return broken;
}

const char* FixFailureText(int result)
{
    if (result == PERR_EXISTS) return "it changed since the run read it";
    if (result == PERR_INVALID) return "its file system cannot swap two entries";
    return PlatformErrorText(result);
}

// The count line: n, then the words for one or for more, then after.
void CountLine(size_t n, const char* one, const char* more, const char* after)
{
    char text[32];
    snprintf(text, sizeof text, "%zu", n);
    // A number needs no quoting at the place of a name.
    ReportNames({"", text, n == 1 ? one : more, after});
}

}  // namespace

int ReportBrokenLinks(Run& run, LinkSink& sink, const std::vector<EntryWork*>& works, bool stopped)
{
    if (!sink.any.load(std::memory_order_acquire)) return 0;
    RenamedPaths renamed;
    for (EntryWork* work : works)
        for (const auto& [from, name] : work->renamesForLinks) renamed[from] = name;
    if (renamed.empty()) return 0;
    const Options& o = run.options;
    std::vector<Broken> broken = FindBroken(sink, renamed, o.checkOnly);
    if (broken.empty()) return 0;
    bool fix = o.fixLinks && !stopped;
    size_t fixed = 0;
    for (const Broken& link : broken) {
        const char* path = link.path.c_str();
        const char* target = link.target.c_str();
        const char* newTarget = link.newTarget.c_str();
        if (o.checkOnly) {
            if (fix)
                ReportNames({"", path, " -> ", target, " would be rewritten to ", newTarget, ""});
            else
                ReportNames({"", path, " -> ", target, " would no longer resolve"});
            continue;
        }
        int result = fix ? RepointLink(run.journal, path, target, newTarget) : 0;
        if (!fix) {
            ReportNames({"", path, " -> ", target, " no longer resolves"});
        } else if (result == 0) {
            fixed++;
            ReportNames({"", path, " -> ", target, " rewritten to ", newTarget, ""});
        } else {
            ReportNames({"", path, " -> ", target, " no longer resolves and could not be rewritten (",
                         FixFailureText(result), ")"});
        }
    }
    size_t left = broken.size() - fixed;
    if (o.checkOnly && fix) {
        CountLine(broken.size(), " link would be rewritten to the new names",
                  " links would be rewritten to the new names", "");
    } else if (o.checkOnly) {
        CountLine(left, " link would no longer resolve", " links would no longer resolve",
                  "; --fix-links rewrites such links");
    } else if (fix) {
        if (fixed) CountLine(fixed, " link rewritten to the new names", " links rewritten to the new names", "");
        if (left) CountLine(left, " link could not be rewritten", " links could not be rewritten", "");
    } else {
        CountLine(left, " link no longer resolves", " links no longer resolve", "; --fix-links rewrites such links");
    }
    return static_cast<int>(o.checkOnly ? 0 : left);
}
