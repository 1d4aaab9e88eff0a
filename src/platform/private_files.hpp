#pragma once
// What is nobody else's business on this machine (settings, logs, databases, the web view's cookie jar
// and storage): folders 0700, files 0600. Folders and files an older run left open are narrowed the first
// time they are used. Nothing here follows a symbolic link to change what it names.
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace penvara::platform {

// Makes the folder (its parents as usual) and leaves it 0700. A folder others could enter is narrowed,
// together with the regular files directly inside it.
Error MakePrivateFolder(const std::string& path);

// Makes the file if missing and leaves it 0600, with the side files a database keeps beside it ("-wal",
// "-shm", "-journal") that an older run left; the database gives new side files its own mode.
Error MakePrivateDatabaseFile(const std::string& path);

// Replaces the file's contents with `bytes` as a 0600 file, never half-written.
Error WritePrivateFile(const std::string& path, std::string_view bytes);

}  // namespace penvara::platform
