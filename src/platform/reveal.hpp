#pragma once
// Showing a file or folder to the user in the desktop's file manager.
#include <string>

#include "common/result.hpp"

namespace penvara::platform {

// Asks the desktop's file manager over the session bus to open the containing folder with the item
// selected; when no file manager answers, opens the containing folder with xdg-open. Fails when neither
// could be started or xdg-open at once reports that nothing can open the folder.
Error RevealInFileManager(const std::string& path);

}  // namespace penvara::platform
