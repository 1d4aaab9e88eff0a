#include "soft/converter_warnings.hpp"

#include <algorithm>
#include <regex>

namespace penvara::soft {
namespace {

struct Wording {
    std::regex pattern;  // on the first line, tag taken off; group 1 is what it is about
    const char* words;   // the group follows them
};

const std::vector<Wording>& Wordings() {
    static const std::vector<Wording> table = {
        {std::regex("^Citeproc: citation (.+) not found"), "找不到文献："},
        {std::regex("^Could not fetch resource (.+?): "), "无法读取图片："},
        {std::regex("^Could not fetch resource (.+)"), "无法读取图片："},
        {std::regex("^pandoc-crossref: unknown label (.+)"), "找不到引用目标："},
        {std::regex("^pandoc-crossref: duplicate label (.+)"), "引用标签重复："},
    };
    return table;
}

std::string Worded(const std::string& line) {
    std::smatch m;
    for (const auto& w : Wordings())
        if (std::regex_search(line, m, w.pattern)) return w.words + m[1].str();
    return "转换提示：" + line;
}

// The exported page gives its own title, so the converter's complaint about a missing one says nothing.
bool Unimportant(std::string_view text) {
    return text.find("requires a nonempty <title> element") != std::string_view::npos;
}

// "[WARNING] text" -> "text"; other tags (information) and untagged lines are not warnings.
bool FirstLine(std::string_view line, std::string& text) {
    constexpr std::string_view kWarning = "[WARNING] ";
    if (line.substr(0, kWarning.size()) == kWarning) {
        text = line.substr(kWarning.size());
        return !Unimportant(text);
    }
    if (line.substr(0, 16) == "pandoc-crossref:") {
        text = line;
        return true;
    }
    return false;
}

}  // namespace

std::vector<std::string> ConverterWarnings(std::string_view output) {
    std::vector<std::string> warnings;
    for (size_t start = 0; start < output.size();) {
        size_t end = output.find('\n', start);
        if (end == std::string_view::npos) end = output.size();
        std::string_view line = output.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string text;
        if (FirstLine(line, text)) {
            std::string worded = Worded(text);
            if (std::find(warnings.begin(), warnings.end(), worded) == warnings.end())
                warnings.push_back(std::move(worded));
        }
        start = end + 1;
    }
    return warnings;
}

}  // namespace penvara::soft
