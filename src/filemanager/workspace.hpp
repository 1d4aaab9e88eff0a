#pragma once
// Checking a folder before it becomes the workspace, for the service and for the command line.
#include <string>

#include "common/result.hpp"

namespace penvara {

// "path does not exist: ..." or "path is not a directory", as `SetWorkspace` answers.
Error CheckWorkspaceFolder(const std::string& path);

// Checks the folder and stores its absolute path as the last workspace, so the start-up restores it
// like any other. A relative path is made absolute so that it still names the folder in a later run.
Error RememberWorkspaceFolder(const std::string& path);

}  // namespace penvara
