/*
 * Judges addresses by prefix alone, for the page the bridge may answer and for where a navigation
 * may lead.
 */
#include "shell/window/page_rules.hpp"

#include "shell/web_address.hpp"

namespace penvara::shell {
namespace {

constexpr std::string_view kAppOrigin = "penvara://app/";

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

bool IsAppPage(std::string_view uri) {
    if (!StartsWith(uri, kAppPageUrl)) return false;
    const std::string_view rest = uri.substr(kAppPageUrl.size());
    return rest.empty() || rest[0] == '#' || rest[0] == '?';
}

Navigation JudgeNavigation(std::string_view uri, bool userClicked) {
    if (StartsWith(uri, kAppOrigin)) return Navigation::Follow;
    if (userClicked && IsWebAddress(uri)) return Navigation::OpenOutside;
    return Navigation::Refuse;
}

}  // namespace penvara::shell
