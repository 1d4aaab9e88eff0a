#pragma once
// The native dialogs of the window; call on the main thread only.
#include <gtk/gtk.h>

#include "host/shell.hpp"

namespace penvara::shell {

Result<std::string> ShowFileDialog(GtkWindow* parent, const FileDialogOptions& options);
Result<std::string> ShowMessageDialog(GtkWindow* parent, const MessageDialogOptions& options);

}  // namespace penvara::shell
