#pragma once
// The web view's own files (its cookie jar, storage and caches) hold the user's sessions: nobody else on
// the machine may read them.
#include <string>

#include "common/result.hpp"

namespace penvara::shell {

// Makes the folder (its parents as usual) and leaves it 0700, narrowing one an older run left open.
Error MakePrivateFolder(const std::string& path);

// Makes the file if missing (never through a symbolic link) and leaves it 0600, with the database's
// side files an older run left ("-wal", "-shm", "-journal"); the database keeps the mode for new ones.
Error MakePrivateDatabaseFile(const std::string& path);

}  // namespace penvara::shell
