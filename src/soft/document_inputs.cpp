#include "soft/document_inputs.hpp"

#include <algorithm>
#include <cctype>

#include "common/image_types.hpp"
#include "common/percent_decode.hpp"
#include "platform/files.hpp"
#include "platform/image_file.hpp"
#include "platform/paths.hpp"
#include "platform/private_temp.hpp"

namespace penvara::soft {
namespace {

using Json = nlohmann::json;

// "scheme:" at the start, as in "https:", "data:" or "file:"; a plain path has none.
std::string SchemeOf(std::string_view target) {
    size_t i = 0;
    while (i < target.size() && (std::isalnum(static_cast<unsigned char>(target[i])) || target[i] == '+' ||
                                 target[i] == '-' || target[i] == '.'))
        ++i;
    if (i < 2 || i == target.size() || target[i] != ':' || !std::isalpha(static_cast<unsigned char>(target[0])))
        return {};
    std::string scheme(target.substr(0, i));
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

// The file an image target names (its %XX escapes taken out, as the converter does before it looks),
// "" when it names none of this machine's files; `kept` when the converter may have it as it is (an
// address on the network, data inside the document).
std::string FileOf(const std::string& target, const std::string& documentPath, bool& kept) {
    kept = false;
    const std::string scheme = SchemeOf(target);
    if (scheme == "file") {
        std::string_view rest = std::string_view(target).substr(5);
        if (rest.substr(0, 2) == "//") {
            rest.remove_prefix(2);
            const size_t slash = rest.find('/');
            if (slash == std::string_view::npos || (slash != 0 && rest.substr(0, slash) != "localhost")) return {};
            rest.remove_prefix(slash);
        }
        return PercentDecoded(rest);
    }
    if (!scheme.empty()) {
        kept = true;
        return {};
    }
    const std::string path = PercentDecoded(target);
    if (!path.empty() && path.front() == '/') return path;
    if (documentPath.empty() || path.empty()) return {};
    return platform::JoinPath(platform::DirName(documentPath), path);
}

std::string_view ExtensionFor(std::string_view mediaType) {
    for (const ImageType& type : kImageTypes)
        if (type.mediaType == mediaType) return type.extension;
    return ".img";
}

}  // namespace

std::vector<std::string> TakeInImages(Json& document, const std::string& documentPath, const std::string& folder) {
    std::vector<std::string> warnings;
    int copies = 0;
    const auto warn = [&](std::string text) {
        if (std::find(warnings.begin(), warnings.end(), text) == warnings.end()) warnings.push_back(std::move(text));
    };
    // A stack instead of recursion: a document may nest deeper than a thread's stack would like.
    std::vector<Json*> pending{&document};
    while (!pending.empty()) {
        Json& node = *pending.back();
        pending.pop_back();
        // Children go on the stack last first, so images are met (and warned about) in document order.
        if (node.is_array()) {
            for (auto child = node.rbegin(); child != node.rend(); ++child) pending.push_back(&*child);
            continue;
        }
        if (!node.is_object()) continue;
        // Every member, the metadata's too: a title may hold an image the writer would fetch.
        const size_t first = pending.size();
        for (auto& member : node.items()) pending.push_back(&member.value());
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
        const auto tag = node.find("t");
        const auto contents = node.find("c");
        if (tag == node.end() || *tag != "Image" || contents == node.end() || !contents->is_array() ||
            contents->size() != 3 || !(*contents)[2].is_array() || (*contents)[2].empty() ||
            !(*contents)[2][0].is_string())
            continue;
        Json& target = (*contents)[2][0];
        const std::string shown = target.get<std::string>();
        bool kept = false;
        const std::string file = FileOf(shown, documentPath, kept);
        if (kept) continue;
        const std::string copy = platform::JoinPath(folder, "image-" + std::to_string(++copies));
        platform::ImageRead read = file.empty() ? platform::ImageRead{} : platform::ReadImageFile(file, kMaxImageBytes);
        if (read.image) {
            const std::string path = copy + std::string(ExtensionFor(read.image->mediaType));
            if (!platform::WriteExclusiveFile(path, read.image->bytes)) {
                target = path;
                continue;
            }
        }
        // A name not there, looked up in the folder, so the converter shows the description (an absolute
        // one it would fail on); the warning names what the document wrote.
        target = kRefusedImagePrefix + std::to_string(copies);
        warn(read.refusal == platform::ImageRefusal::kNotAnImage ? "未嵌入：" + shown + " 不是图片"
                                                                 : "无法读取图片：" + shown);
    }
    return warnings;
}

Result<std::vector<std::string>> TakeInBibliographies(const std::vector<std::string>& paths,
                                                      const std::string& folder) {
    using Out = Result<std::vector<std::string>>;
    std::vector<std::string> copies;
    for (const std::string& path : paths) {
        auto text = platform::ReadWholeFile(path, kMaxBibliographyBytes);
        if (!text.Ok()) return Out::Failure(text.error);
        copies.push_back(platform::JoinPath(folder, "bibliography-" + std::to_string(copies.size() + 1) + ".bib"));
        if (Error e = platform::WriteExclusiveFile(copies.back(), text.value)) return Out::Failure(e);
    }
    return copies;
}

}  // namespace penvara::soft
