/*
 * Finds Markdown links to images on the local image server, using one compiled RE2 pattern for
 * every scan.
 */
#include "filemanager/image_link.hpp"

#include "filemanager/image_address.hpp"

namespace penvara {

const RE2& ImageLinkPattern() {
    static const RE2 pattern(R"(!\[([^\]]*)\]\()" + RE2::QuoteMeta(ImageServerAddress()) + R"(([^)]+)\))");
    return pattern;
}

void ForEachImageLink(std::string_view text,
                      const std::function<void(std::string_view title, std::string_view name)>& visit) {
    // The scan copies no text: title and name point into text, so a visitor must copy what it
    // keeps.
    re2::StringPiece rest(text.data(), text.size());
    re2::StringPiece title, name;
    while (RE2::FindAndConsume(&rest, ImageLinkPattern(), &title, &name))
        visit(std::string_view(title.data(), title.size()), std::string_view(name.data(), name.size()));
}

}  // namespace penvara
