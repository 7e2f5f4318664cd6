// The symbolic links a run breaks: a link the walk met that led to an
// entry before the run, and whose target names an entry the run renamed,
// no longer leads there.  At the run's end each is named on standard error
// with a count, and with --fix-links pointed at the new names in place
// (the rename room's RepointLink); a check run says what a real one would.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "convert/entry_work.h"
#include "walk/found_links.h"

// The renames of a run: an entry's absolute path as read, without a
// trailing '/', and the name it took.
using RenamedPaths = std::unordered_map<std::string, std::string>;

// Notes for the run's end that the entry at path (as the walk presents it)
// took newName, once the run has met a link; a run without links pays one
// test.
void NoteRenameForLinks(EntryWork& w, const char* path, const char* newName);

// The absolute path, as read, of what was at path, after the renames.
std::string PathAfterRenames(const std::string& path, const RenamedPaths& renamed);

// The target text of a link in folder (an absolute path as read, without a
// trailing '/' but the root's empty) that leads where target led before the
// renames: each component of target that names a renamed entry takes its
// new name, and nothing else changes, so a relative text stays relative.
// Returns target itself when the renames touch nothing it names.
std::string TargetAfterRenames(const std::string& folder, const std::string& target, const RenamedPaths& renamed);

// The run's end: tells which links of sink the renames in works broke,
// names each on standard error with a count line, and with --fix-links
// (not after a stop) points each at the new names.  Check mode says what
// a real run would, changing nothing.  Returns how many are left broken.
int ReportBrokenLinks(Run& run, LinkSink& sink, const std::vector<EntryWork*>& works, bool stopped);
