/*
 * Finds the page's embedded files by request path and picks the media type to send with them. A
 * lookup scans the build-time table for an exact match and returns a pointer into it, which stays
 * valid for the whole run and is not the caller's to free.
 */
#include "shell/assets.hpp"

#include <array>
#include <utility>

#include "common/image_types.hpp"

namespace penvara::shell {

// Generated at build time from the built page.
extern const Asset kEmbeddedAssets[];
extern const std::size_t kEmbeddedAssetCount;

const Asset* FindAsset(std::string_view path) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    if (path.empty()) path = "index.html";
    for (std::size_t i = 0; i < kEmbeddedAssetCount; ++i)
        if (kEmbeddedAssets[i].path == path) return &kEmbeddedAssets[i];
    return nullptr;
}

std::string_view MediaType(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kTypes{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".ttf", "font/ttf"},
        {".txt", "text/plain; charset=utf-8"},
        {".map", "application/json"},
        {".wasm", "application/wasm"},
    }};
    // Only the end of the path counts, so "app.js.map" takes the .map row and not the .js one. The
    // comparison is case-sensitive.
    for (const auto& [ext, type] : kTypes)
        if (path.size() >= ext.size() && path.substr(path.size() - ext.size()) == ext) return type;
    const std::string_view image = ListedImageMediaType(path);
    return image.empty() ? "application/octet-stream" : image;
}

}  // namespace penvara::shell
