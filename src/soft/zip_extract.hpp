#pragma once
// Unpacking a zip archive into a folder, refusing every entry that could land outside it.
#include <string>

#include "common/result.hpp"

namespace penvara::soft {

// Unpacks `archive` into the existing folder `dest`. Refused, with the whole unpacking stopped: absolute
// names, names with a ".." part, links whose target would lie outside `dest`, and entries that are
// neither files, folders nor links. The folder may be partly filled when this fails.
Error ExtractZip(const std::string& archive, const std::string& dest);

}  // namespace penvara::soft
