#pragma once
// The settings folder holds what is nobody else's business (settings, logs, the recognition server's
// state): folders 0700, files 0600. Folders made before this held are tightened the first time they are
// used in a run, files with them.
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace penvara::config {

// Makes the folder (and missing parents) 0700, or tightens an existing one that others may enter, together
// with the files directly inside it. A failure surfaces at the first write into the folder.
void EnsurePrivateFolder(const std::string& path);

// Replaces the file's contents with `bytes` as a 0600 file, never half-written.
Error WritePrivateFile(const std::string& path, std::string_view bytes);

}  // namespace penvara::config
