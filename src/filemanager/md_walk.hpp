#pragma once
// Finding the Markdown files below a folder. Both walks leave out hidden names and skipped folders and
// never enter a symbolic link to a folder, so a link cycle cannot trap them.
#include <functional>
#include <string>

namespace penvara {

// True when a Markdown file lies somewhere below the folder; stops at the first one. An unreadable
// folder holds none.
bool DirContainsMd(const std::string& folder);

// Calls visit with the path of every Markdown file below the folder, entries in name order, each
// subfolder walked completely before the next entry. Folders named "imgs" are not entered either.
void WalkMdFiles(const std::string& folder, const std::function<void(const std::string& path)>& visit);

// The same walk over the files a document-mode listing leads to ("imgs" folders entered too); it stops
// as soon as visit returns false.
void WalkListedMdFiles(const std::string& folder, const std::function<bool(const std::string& path)>& visit);

}  // namespace penvara
