#include "shell/window/close_guard.hpp"

#include "shell/window/gtk_dialogs.hpp"

namespace penvara::shell {
namespace {

constexpr const char* kAskPage = "window.__penvaraHasUnsaved ? window.__penvaraHasUnsaved() : false";
constexpr const char* kQuestion = "有未保存的更改，确定退出？";
// A page that does not answer in time (hung, or still loading) cannot save anything either.
constexpr guint kAnswerTimeoutMs = 3000;

struct CloseGuard {
    GtkWindow* window;
    WebKitWebView* view;
    bool confirmed = false;
    guint asking = 0;  // the pending question's number; 0 when none
    guint nextQuestion = 0;
};

bool UserConfirms(GtkWindow* window) {
    // Labelled by us: GTK's stock Yes/No follow the desktop's language, not the interface's.
    GtkWidget* dialog =
        gtk_message_dialog_new(window, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", kQuestion);
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), "否", GTK_RESPONSE_NO, "是", GTK_RESPONSE_YES, nullptr);
    gtk_window_set_title(GTK_WINDOW(dialog), "Penvara");
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_NO);
    AnswerByKeys(GTK_DIALOG(dialog), GTK_RESPONSE_YES, GTK_RESPONSE_NO);
    gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return response == GTK_RESPONSE_YES;
}

void Decide(CloseGuard* guard, bool unsaved) {
    guard->asking = 0;
    if (unsaved && !UserConfirms(guard->window)) return;
    guard->confirmed = true;
    gtk_window_close(guard->window);
}

struct Question {
    CloseGuard* guard;
    guint number;
};

void OnPageAnswer(GObject* source, GAsyncResult* result, gpointer data) {
    auto* question = static_cast<Question*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    bool unsaved = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
    if (value) g_object_unref(value);
    if (error) g_error_free(error);
    if (question->guard->asking == question->number) Decide(question->guard, unsaved);
    delete question;
}

gboolean OnAnswerTimeout(gpointer data) {
    auto* question = static_cast<Question*>(data);
    if (question->guard->asking == question->number) Decide(question->guard, false);
    delete question;
    return G_SOURCE_REMOVE;
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* guard = static_cast<CloseGuard*>(data);
    if (guard->confirmed) return FALSE;
    if (guard->asking == 0) {
        guard->asking = ++guard->nextQuestion;
        webkit_web_view_evaluate_javascript(guard->view, kAskPage, -1, nullptr, nullptr, nullptr, OnPageAnswer,
                                            new Question{guard, guard->asking});
        g_timeout_add(kAnswerTimeoutMs, OnAnswerTimeout, new Question{guard, guard->asking});
    }
    return TRUE;
}

}  // namespace

void GuardWindowClose(GtkWindow* window, WebKitWebView* view) {
    // Kept for the life of the process: a late page answer or timer may still arrive after the window went.
    auto* guard = new CloseGuard{window, view};
    g_signal_connect(window, "delete-event", G_CALLBACK(OnDelete), guard);
}

}  // namespace penvara::shell
