#include "shell/window/caret_blink.hpp"

#include <gtk/gtk.h>

#include <initializer_list>

namespace penvara::shell {
namespace {

// WebKit blinks the caret of focused editable content for as long as it has the focus and ignores the
// blink timeout; every blink repaints the page, so an idle window with a focused editor never rests.
// It does follow gtk-cursor-blink when that changes, so the setting is switched off when the timeout
// passes and back on at the next key or click. The editor's own caret rests the same way in the page.
struct CaretBlink {
    guint timer = 0;
    guint timeoutSeconds = 10;
};

void SetBlinking(bool on) { g_object_set(gtk_settings_get_default(), "gtk-cursor-blink", on ? TRUE : FALSE, nullptr); }

gboolean OnIdleLongEnough(gpointer data) {
    auto* blink = static_cast<CaretBlink*>(data);
    blink->timer = 0;
    SetBlinking(false);
    return G_SOURCE_REMOVE;
}

gboolean OnActivity(GtkWidget*, GdkEvent*, gpointer data) {
    auto* blink = static_cast<CaretBlink*>(data);
    if (blink->timer) g_source_remove(blink->timer);
    else SetBlinking(true);
    blink->timer = g_timeout_add_seconds(blink->timeoutSeconds, OnIdleLongEnough, blink);
    return FALSE;  // the page still gets the event
}

}  // namespace

void RestCaretWhenIdle(WebKitWebView* view) {
    gboolean blinks = FALSE;
    gint timeout = 0;
    g_object_get(gtk_settings_get_default(), "gtk-cursor-blink", &blinks, "gtk-cursor-blink-timeout", &timeout,
                 nullptr);
    if (!blinks || timeout <= 0) return;  // never blinking, or blinking for ever by the user's choice
    auto* blink = new CaretBlink{0, static_cast<guint>(timeout)};
    for (const char* signal : {"key-press-event", "button-press-event"})
        g_signal_connect(view, signal, G_CALLBACK(OnActivity), blink);
    g_object_weak_ref(
        G_OBJECT(view),
        +[](gpointer data, GObject*) {
            auto* gone = static_cast<CaretBlink*>(data);
            if (gone->timer) g_source_remove(gone->timer);
            delete gone;
        },
        blink);
    blink->timer = g_timeout_add_seconds(blink->timeoutSeconds, OnIdleLongEnough, blink);
}

}  // namespace penvara::shell
