#pragma once
// Closing the window while the page holds unsaved text asks first.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace penvara::shell {

// From now on a close request (the window's close button, gtk_window_close) asks the page whether
// anything is unsaved and, if so, asks the user before the window goes. Call on the main thread.
void GuardWindowClose(GtkWindow* window, WebKitWebView* view);

}  // namespace penvara::shell
