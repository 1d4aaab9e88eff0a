#pragma once
// Names another local user could put into a shared temporary folder before this program uses them.
#include <string>

namespace penvara::testing {

enum class Plant { Fifo, Link, Folder };

// Opens `folder` to everyone as /tmp is (1777), then puts at `name` inside it a FIFO, a symbolic link to
// `linkTarget` or a folder. When the test runs as root, a second user (nobody) plants it, as on a shared
// machine. Throws when the planting fails.
void PlantInSharedFolder(const std::string& folder, const std::string& name, Plant kind,
                         const std::string& linkTarget = "");

// What each kind is called in test traces.
const char* PlantName(Plant kind);

}  // namespace penvara::testing
