#pragma once
// Moving files and folders to the desktop's trash, in the freedesktop.org layout: a trash folder holds
// "files" (the items under their trash names) and "info" (one NAME.trashinfo per item, saying where it
// came from and when), so the desktop's file manager can list and restore them.
#include <ctime>
#include <string>

#include "common/result.hpp"

namespace penvara::platform {

// The start of the error when the item's file system has no trash we may use; the page then asks
// before deleting for good.
inline constexpr const char* kNoTrashError = "no trash available for ";

// Moves the file, folder or symbolic link at `path` into the trash of its file system: the home trash
// ($XDG_DATA_HOME/Trash) when the item lives on the same file system, else the trash at the top of its
// mount. Fails with kNoTrashError + path when there is none.
Error MoveToTrash(const std::string& path);

// The trash folder at the top of a mounted file system for the user `uid`: TOPDIR/.Trash/UID when
// TOPDIR/.Trash is a real folder with the sticky bit (made on demand), else TOPDIR/.Trash-UID (made on
// demand). Either must be a folder of ours, not a symbolic link; nothing usable gives an error.
Result<std::string> TopdirTrash(const std::string& topdir, unsigned uid);

// The text of a .trashinfo file: the original path percent-encoded (slashes kept) and the deletion
// time in local time.
std::string TrashInfoText(const std::string& originalPath, std::time_t deletedAt);

// Moves `path` into the trash folder `trashDir` (its "files" and "info" made on demand, 0700) under
// a name not taken yet, with the info recording `recordedPath`.
Error MoveIntoTrashDir(const std::string& trashDir, const std::string& path, const std::string& recordedPath);

}  // namespace penvara::platform
