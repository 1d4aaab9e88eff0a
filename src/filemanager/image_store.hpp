#pragma once
// Naming stored images by their content.
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace penvara {

// The first 16 hex digits of the bytes' SHA-256 digest followed by the extension, lower-cased and with
// a dot put in front when it has none ("png" and ".PNG" both give ".png").
std::string StoredImageName(std::string_view bytes, std::string_view extension);

// An extension holding a path separator would put the image outside the image folder.
Error CheckImageExtension(std::string_view extension);

}  // namespace penvara
