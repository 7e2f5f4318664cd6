// The symbolic links the tree readers meet: each one's path, the text it
// holds, and whether it led to an entry when it was read, before the run
// renamed anything below it.  The run's end asks which of them its
// renames broke (convert/links.cpp).
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

// One link as it was read.
struct FoundLink {
    std::string path;     // absolute, as the walk spells it
    std::string target;   // the text it holds
};

// The links of a run that led somewhere when read; the readers of a tree
// add to it at once.  A link that led nowhere before the run is no
// business of the run's, and is not kept.
struct LinkSink {
    std::mutex lock;
    std::vector<FoundLink> links;
    // Set with the first link kept, so that a run on a tree without any
    // pays nothing for them past the listing.
    std::atomic<bool> any{false};
};

// Notes the link name of the folder whose path is the first dirLength
// bytes of dirPath (ending in '/'), when it leads to an entry now.  A link
// that cannot be read is passed over: the run cannot tell what it meant.
void NoteFoundLink(LinkSink* sink, const char* dirPath, size_t dirLength, const char* name);
