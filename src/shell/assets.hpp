#pragma once
// The page's files, laid into the executable at build time.
#include <string_view>

namespace penvara::shell {

struct Asset {
    std::string_view path;  // relative to the page root, e.g. "index.html", "assets/index-1a2b.js"
    std::string_view data;
};

// The file at a page path ("/" and "" mean index.html); nullptr when there is none.
const Asset* FindAsset(std::string_view path);
// The media type for a file name, by its extension.
std::string_view MediaType(std::string_view path);

}  // namespace penvara::shell
