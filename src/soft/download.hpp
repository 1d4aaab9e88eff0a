#pragma once
// Fetching one file to disk (https, http and file:// addresses).
#include <string>

#include "common/result.hpp"

namespace penvara::soft {

// Writes the body at `url` to a new file at `path` (0600); anything already there is a failure, never
// opened. A status of 400 or more is a failure. The error is the transfer's own text.
Error DownloadFile(const std::string& url, const std::string& path);

}  // namespace penvara::soft
