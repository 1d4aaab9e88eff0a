#pragma once
// The web view's caret stops blinking after the desktop's blink timeout, as GTK's own text fields do.
#include <webkit2/webkit2.h>

namespace penvara::shell {

// From now on, while the desktop has blinking on, the view's caret blinks for gtk-cursor-blink-timeout
// seconds after the last key or click in it, then stays still until the next. Call on the main thread.
void RestCaretWhenIdle(WebKitWebView* view);

}  // namespace penvara::shell
