#pragma once
// Where the window's web view may go and whom its bridge answers. Only the app's own page may hold the
// window: a document can carry links, and a page from anywhere else that reached the bridge could do
// whatever the bridge can.
#include <string_view>

namespace penvara::shell {

inline constexpr std::string_view kAppScheme = "penvara";
inline constexpr std::string_view kAppPageUrl = "penvara://app/index.html";

// The app's page itself, with any query or fragment: the only document the main frame may show and the
// only one whose calls the bridge answers.
bool IsAppPage(std::string_view uri);

enum class Navigation { Follow, OpenOutside, Refuse };

// A navigation's fate, in any frame: the app's own addresses are followed (the page makes no frames of
// other documents, not even empty ones); a web address the user clicked opens in the system's browser;
// anything else goes nowhere.
Navigation JudgeNavigation(std::string_view uri, bool userClicked);

}  // namespace penvara::shell
