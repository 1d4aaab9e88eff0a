#include "common/image_types.hpp"

#include <strings.h>

#include <algorithm>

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

const ImageType* ImageTypeOfName(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || name.find('/', dot) != std::string_view::npos) return nullptr;
    return FindImageType(name.substr(dot));
}

std::string_view ListedImageMediaType(std::string_view name) {
    const ImageType* type = ImageTypeOfName(name);
    return type && type->listed ? type->mediaType : std::string_view();
}

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The bytes at [at, at + bytes.size()) are those, in a head that may be shorter.
bool HasAt(std::string_view text, std::size_t at, std::string_view bytes) {
    return at <= text.size() && StartsWith(text.substr(at), bytes);
}

// "BM" opens many a text too; a bitmap follows it with a header whose size is one of the known ones.
bool IsBitmap(std::string_view head) {
    if (!StartsWith(head, "BM") || head.size() < 18) return false;
    const auto size = static_cast<unsigned char>(head[14]) | static_cast<unsigned char>(head[15]) << 8;
    const bool known = size == 12 || size == 40 || size == 52 || size == 56 || size == 64 || size == 108 || size == 124;
    return known && head[16] == 0 && head[17] == 0;
}

// Text that opens an SVG document: the element itself, or an XML declaration, comment or document type
// ahead of it.
bool IsSvgText(std::string_view head) {
    if (StartsWith(head, "\xEF\xBB\xBF")) head.remove_prefix(3);
    head.remove_prefix(std::min(head.size(), head.find_first_not_of(" \t\r\n")));
    if (StartsWith(head, "<svg")) return true;
    const bool prologue = StartsWith(head, "<?xml") || StartsWith(head, "<!--") || StartsWith(head, "<!DOCTYPE svg");
    return prologue && head.find("<svg") != std::string_view::npos;
}

}  // namespace

std::string_view MediaTypeByContent(std::string_view head) {
    using namespace std::string_view_literals;
    if (StartsWith(head, "\x89PNG\r\n\x1a\n")) return "image/png";
    if (StartsWith(head, "\xff\xd8\xff")) return "image/jpeg";
    if (StartsWith(head, "GIF87a") || StartsWith(head, "GIF89a")) return "image/gif";
    if (StartsWith(head, "RIFF") && HasAt(head, 8, "WEBP")) return "image/webp";
    if (IsBitmap(head)) return "image/bmp";
    if (StartsWith(head, "\0\0\1\0"sv)) return "image/x-icon";
    if (HasAt(head, 4, "ftypavif") || HasAt(head, 4, "ftypavis")) return "image/avif";
    if (StartsWith(head, "II*\0"sv) || StartsWith(head, "MM\0*"sv)) return "image/tiff";
    if (IsSvgText(head)) return "image/svg+xml";
    return {};
}

}  // namespace penvara
