#pragma once
// The image files the program knows, by extension, with their media types: one table for the workspace
// listing, the image server, the local-file route, the page's assets and (generated at build time) the page.
#include <array>
#include <cstddef>
#include <cstdint>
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

// The entry of a file name's or path's extension, listed or not; none for a name without one.
const ImageType* ImageTypeOfName(std::string_view name);

// The media type of a listed image by its file name or path, "" when the name is no listed image.
std::string_view ListedImageMediaType(std::string_view name);

// The largest image a document's export takes in (a pasted image passes the bridge as base64 within
// its 128 MiB, so no stored image is larger than this).
inline constexpr std::uint64_t kMaxImageBytes = 64u << 20;

// How many first bytes of a file MediaTypeByContent wants to see (an SVG may open with a comment).
inline constexpr std::size_t kImageHeadBytes = 1024;
// The media type of one of the images above by its first bytes, "" when they are no image of these
// kinds: what a file is, whatever its name says.
std::string_view MediaTypeByContent(std::string_view head);

}  // namespace penvara
