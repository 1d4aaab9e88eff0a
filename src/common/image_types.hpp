#pragma once
// The image files the program knows, by extension, with their media types: one table for the workspace
// listing, the image server, the local-file route, the page's assets and (generated at build time) the page.
#include <array>
#include <string_view>

namespace penvara {

struct ImageType {
    std::string_view extension;  // lower case, with its dot
    std::string_view mediaType;
    // Shown as an image everywhere (document mode, image tabs, the local-file route); the others are only
    // served for pasted images stored under their subtype.
    bool listed;
};

inline constexpr std::array<ImageType, 11> kImageTypes{{
    {".png", "image/png", true},
    {".jpg", "image/jpeg", true},
    {".jpeg", "image/jpeg", true},
    {".gif", "image/gif", true},
    {".svg", "image/svg+xml", true},
    {".webp", "image/webp", true},
    {".bmp", "image/bmp", true},
    {".ico", "image/x-icon", true},
    {".avif", "image/avif", false},
    {".tif", "image/tiff", false},
    {".tiff", "image/tiff", false},
}};

// The entry of an extension ("" and unknown ones: none); the case of the extension does not matter.
const ImageType* FindImageType(std::string_view extension);

// A listed image extension (".PNG" counts, ".avif" does not).
bool IsImageExtension(std::string_view extension);

// The media type of a listed image by its file name or path, "" when the name is no listed image.
std::string_view ListedImageMediaType(std::string_view name);

}  // namespace penvara
