#pragma once
// Where the user's folders are on this platform.
#include <string>

#include "common/result.hpp"

namespace penvara::platform {

inline constexpr char kPathSeparator = '/';

// $HOME, else the password database entry of the current user.
Result<std::string> HomeDir();
// The XDG download folder when the user configured one, else home + "Downloads".
Result<std::string> DownloadsDir();
// $TMPDIR, else /tmp.
std::string TempDir();

// Joins path elements with one separator, the way a path join does (empty parts are skipped).
std::string JoinPath(const std::string& a, const std::string& b);
// The folder part of a path: everything before the last separator, cleaned; "." when there is none.
std::string DirName(const std::string& path);

}  // namespace penvara::platform
