#pragma once
// Fetching one file to disk (https, http and file:// addresses).
#include <string>

#include "common/result.hpp"

namespace penvara::soft {

// Writes the body at `url` to `path`, replacing what is there. A status of 400 or more is a failure.
// The error is the transfer's own text.
Error DownloadFile(const std::string& url, const std::string& path);

// The SHA-256 of a file's bytes, as lower-case hexadecimal.
Result<std::string> FileSha256(const std::string& path);

}  // namespace penvara::soft
