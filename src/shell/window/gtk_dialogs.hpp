#pragma once
// The native dialogs of the window; call on the main thread only.
#include <gtk/gtk.h>

#include "host/shell.hpp"

namespace penvara::shell {

Result<std::string> ShowFileDialog(GtkWindow* parent, const FileDialogOptions& options);
Result<std::string> ShowMessageDialog(GtkWindow* parent, const MessageDialogOptions& options);

// Lets Y and N (with or without Alt) give the dialog's yes and no responses, as GTK's own "_Yes"/"_No"
// labels would; our Chinese labels carry no mnemonic, which would show as "是(Y)".
void AnswerByKeys(GtkDialog* dialog, gint yes, gint no);

}  // namespace penvara::shell
