/*
 * Finds the module that Python's output reports as missing, stripping terminal sequences first so
 * that colour codes inside the message cannot hide it from the patterns.
 */
#include "python/module_names.hpp"

#include <re2/re2.h>

namespace penvara {

std::string StripAnsi(std::string_view text) {
    static const RE2 sequence("\x1b\\[[0-9;]*[a-zA-Z]");
    std::string out(text);
    RE2::GlobalReplace(&out, sequence, "");
    return out;
}

std::string ParseMissingModule(std::string_view text) {
    // The whole quoted name is captured, dots included: 'a.b' gives a.b.
    static const RE2 notFound("ModuleNotFoundError: No module named ['\"]([^'\"]+)['\"]");
    static const RE2 importError("ImportError: No module named ['\"]([^'\"]+)['\"]");
    std::string clean = StripAnsi(text);
    std::string name;
    if (RE2::PartialMatch(clean, notFound, &name)) return name;
    if (RE2::PartialMatch(clean, importError, &name)) return name;
    return "";
}

}  // namespace penvara
