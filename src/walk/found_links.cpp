// The links met while reading a tree, kept for the run's end.
#include "walk/found_links.h"

#include "platform/platform.h"

void NoteFoundLink(LinkSink* sink, const char* dirPath, size_t dirLength, const char* name)
{
    std::string path(dirPath, dirLength);
    path += name;
    char target[PATH_BUF];
    int length = ReadLinkText(path.c_str(), target, sizeof target);
    if (length <= 0 || LinkResolves(path.c_str()) != 1) return;
    std::lock_guard<std::mutex> hold(sink->lock);
    sink->links.push_back({std::move(path), std::string(target, static_cast<size_t>(length))});
    sink->any.store(true, std::memory_order_release);
}
