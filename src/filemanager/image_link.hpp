#pragma once
// Links to stored images in Markdown text: "![title](" + ImageServerAddress() + "NAME)".
#include <functional>
#include <string_view>

#include <re2/re2.h>

namespace penvara {

// Compiled once; group 1 is the title, group 2 the stored name.
const RE2& ImageLinkPattern();

// Calls visit for every link in the text, left to right, matches not overlapping.
void ForEachImageLink(std::string_view text,
                      const std::function<void(std::string_view title, std::string_view name)>& visit);

}  // namespace penvara
