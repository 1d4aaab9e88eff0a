#include "common/image_types.hpp"

#include <strings.h>

namespace penvara {

const ImageType* FindImageType(std::string_view extension) {
    for (const ImageType& type : kImageTypes)
        if (extension.size() == type.extension.size() &&
            strncasecmp(extension.data(), type.extension.data(), extension.size()) == 0)
            return &type;
    return nullptr;
}

bool IsImageExtension(std::string_view extension) {
    const ImageType* type = FindImageType(extension);
    return type && type->listed;
}

std::string_view ListedImageMediaType(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || name.find('/', dot) != std::string_view::npos) return {};
    const ImageType* type = FindImageType(name.substr(dot));
    return type && type->listed ? type->mediaType : std::string_view();
}

}  // namespace penvara
