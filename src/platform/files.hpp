#pragma once
// File-system primitives shared by the services.
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace penvara::platform {

// The text of the last system error (errno), as the platform words it.
std::string SystemErrorText(int err);

// Creates the folder and any missing parents with the given permission bits.
Error MakeDirs(const std::string& path, unsigned mode = 0755);

// Reads a whole file.
Result<std::string> ReadWholeFile(const std::string& path);

// Replaces a file's contents without ever leaving it half-written: the bytes go to a temporary file
// beside the target, which is renamed over it only once everything was written. The target keeps its
// permission bits (new files get 0644) and a symbolic link is written through to the file it names.
Error ReplaceFileContents(const std::string& path, std::string_view bytes);

}  // namespace penvara::platform
