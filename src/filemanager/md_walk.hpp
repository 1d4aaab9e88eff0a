#pragma once
// Finding the Markdown files below a folder. Both walks leave out hidden names and skipped folders, and
// no link cycle can trap them.
#include <functional>
#include <string>

namespace penvara {

// True when a Markdown file lies somewhere below the folder; stops at the first one. An unreadable
// folder holds none.
bool DirContainsMd(const std::string& folder);

// Calls visit with the path of every Markdown file below the folder, entries in name order, each
// subfolder walked completely before the next entry. Folders named "imgs" are not entered either, nor
// is a symbolic link to a folder.
void WalkMdFiles(const std::string& folder, const std::function<void(const std::string& path)>& visit);

// A Markdown file as the listing shows it, and the file to read: for a symbolic link, the real file it
// leads to.
struct MdFile {
    std::string path;
    std::string target;
};

// The same walk over the files a document-mode listing leads to ("imgs" folders entered too); it stops
// as soon as visit returns false. Symbolic links are followed only where they lead to a place inside
// the folder, a linked folder at most once and never one the walk is already in.
void WalkListedMdFiles(const std::string& folder, const std::function<bool(const MdFile& file)>& visit);

}  // namespace penvara
