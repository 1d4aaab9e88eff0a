/*
 * Builds GTK file and message dialogs, runs each in a nested main loop and returns the choice as
 * text. ShowFileDialog presets a chooser; when the user saves over an existing file, its
 * confirm-overwrite signal leads through ConfirmReplace into ShowMessageDialog. There each
 * button's index in the list is its response id, which ties together the shown label, the Y and N
 * keys and the returned answer.
 */
#include "shell/window/gtk_dialogs.hpp"

#include <algorithm>
#include <map>

namespace penvara::shell {
namespace {

// The interface speaks Chinese: GTK's stock labels would be English on an English desktop. Callers keep
// their own answer names ("Yes"/"No"); only what the button shows changes.
std::string ButtonLabel(const std::string& answer) {
    static const std::map<std::string, std::string> labels{
        {"Yes", "是"}, {"No", "否"}, {"OK", "确定"}, {"Cancel", "取消"}};
    // An answer without an entry is shown under its own name.
    auto found = labels.find(answer);
    return found == labels.end() ? answer : found->second;
}

void ApplyPreset(GtkFileChooser* chooser, const FileDialogPreset& preset, bool saving) {
    if (!preset.folder.empty()) gtk_file_chooser_set_current_folder(chooser, preset.folder.c_str());
    // GTK takes a suggested name only in save mode, so the other kinds ignore the preset's name.
    if (saving && !preset.name.empty()) gtk_file_chooser_set_current_name(chooser, preset.name.c_str());
    for (const auto& type : preset.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, type.name.c_str());
        for (const auto& pattern : type.patterns) gtk_file_filter_add_pattern(filter, pattern.c_str());
        gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    }
}

// Asked in our own words rather than GTK's, which follow the desktop's language.
GtkFileChooserConfirmation ConfirmReplace(GtkFileChooser* chooser, gpointer) {
    // GTK returns a new string that must be freed with g_free, and it may be null.
    char* name = gtk_file_chooser_get_current_name(chooser);
    const std::string question = std::string("“") + (name ? name : "") + "”已存在，要替换它吗？";
    g_free(name);
    auto answer = ShowMessageDialog(GTK_WINDOW(chooser), {MessageKind::Question, "确认替换", question, {"Yes", "No"}});
    // Only an explicit "Yes" accepts the name. "No", or closing the question, returns to the
    // chooser so that another name can be picked.
    return answer.Ok() && answer.value == "Yes" ? GTK_FILE_CHOOSER_CONFIRMATION_ACCEPT_FILENAME
                                                : GTK_FILE_CHOOSER_CONFIRMATION_SELECT_AGAIN;
}

struct KeyAnswers {
    gint yes;
    gint no;
};

gboolean OnAnswerKey(GtkWidget* dialog, GdkEventKey* event, gpointer data) {
    const auto* answers = static_cast<const KeyAnswers*>(data);
    // Lowering the key value lets Y and N work with Shift or Caps Lock too.
    const guint key = gdk_keyval_to_lower(event->keyval);
    const gint response = key == GDK_KEY_y ? answers->yes : key == GDK_KEY_n ? answers->no : GTK_RESPONSE_NONE;
    // GTK_RESPONSE_NONE also stands for an answer the dialog does not offer, so such a key goes on
    // to GTK's normal handling like every other key.
    if (response == GTK_RESPONSE_NONE) return FALSE;
    gtk_dialog_response(GTK_DIALOG(dialog), response);
    return TRUE;
}

}  // namespace

void AnswerByKeys(GtkDialog* dialog, gint yes, gint no) {
    // The handler outlives this call, so the answers live on the heap; GLib runs the deleter when
    // the closure is released, at the latest with the dialog.
    g_signal_connect_data(
        dialog, "key-press-event", G_CALLBACK(OnAnswerKey), new KeyAnswers{yes, no},
        [](gpointer data, GClosure*) { delete static_cast<KeyAnswers*>(data); }, GConnectFlags{});
}

Result<std::string> ShowFileDialog(GtkWindow* parent, const FileDialogOptions& options) {
    GtkFileChooserAction action = options.kind == FileDialogKind::Save   ? GTK_FILE_CHOOSER_ACTION_SAVE
                                  : options.kind == FileDialogKind::Open ? GTK_FILE_CHOOSER_ACTION_OPEN
                                                                         : GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    const char* accept = options.kind == FileDialogKind::Save   ? "保存(_S)"
                         : options.kind == FileDialogKind::Open ? "打开(_O)"
                                                                : "选择(_S)";
    const char* title = options.title.empty() ? (options.kind == FileDialogKind::Folder ? "选择文件夹" : nullptr)
                                              : options.title.c_str();
    GtkWidget* dialog = gtk_file_chooser_dialog_new(title, parent, action, "取消(_C)", GTK_RESPONSE_CANCEL, accept,
                                                    GTK_RESPONSE_ACCEPT, nullptr);
    // Lets Enter give the accepting response.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    ApplyPreset(chooser, options.preset, options.kind == FileDialogKind::Save);
    if (options.kind == FileDialogKind::Save) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        // GTK emits this signal only while overwrite confirmation is on, so both calls are needed.
        g_signal_connect(chooser, "confirm-overwrite", G_CALLBACK(ConfirmReplace), nullptr);
    }
    std::string chosen;
    // Any response but accept leaves the text empty, so a cancelled dialog is a successful result
    // with an empty value and not a failure.
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        if (char* file = gtk_file_chooser_get_filename(chooser)) {
            chosen = file;
            g_free(file);
        }
    }
    // gtk_dialog_run does not destroy the dialog, and the file name has to be read before this.
    gtk_widget_destroy(dialog);
    return chosen;
}

Result<std::string> ShowMessageDialog(GtkWindow* parent, const MessageDialogOptions& options) {
    const GtkMessageType type = options.kind == MessageKind::Question ? GTK_MESSAGE_QUESTION
                                : options.kind == MessageKind::Error  ? GTK_MESSAGE_ERROR
                                                                      : GTK_MESSAGE_INFO;
    // The message goes in as an argument to "%s", so a percent sign in it is not taken as a
    // format.
    GtkWidget* dialog =
        gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s", options.message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
    // With at least one button, the fallback index buttons.size() - 1 below cannot wrap around.
    std::vector<std::string> buttons = options.buttons.empty() ? std::vector<std::string>{"OK"} : options.buttons;
    for (size_t i = 0; i < buttons.size(); ++i)
        gtk_dialog_add_button(GTK_DIALOG(dialog), ButtonLabel(buttons[i]).c_str(), static_cast<gint>(i));
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
    // Looks for the caller's answer names, not the shown labels: {"Yes", "No"} gives 0 and 1,
    // while {"OK"} gives GTK_RESPONSE_NONE for both, which leaves the keys without effect.
    const auto indexOf = [&buttons](const char* answer) {
        const auto at = std::find(buttons.begin(), buttons.end(), answer);
        return at == buttons.end() ? GTK_RESPONSE_NONE : static_cast<gint>(at - buttons.begin());
    };
    AnswerByKeys(GTK_DIALOG(dialog), indexOf("Yes"), indexOf("No"));
    // GTK's own responses are negative, so they never collide with a button's index. Closing a
    // {"Yes", "No"} dialog gives GTK_RESPONSE_DELETE_EVENT, which becomes index 1, "No".
    gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    // Closing the dialog without a button counts as the last (the declining) answer.
    size_t index = response >= 0 && static_cast<size_t>(response) < buttons.size() ? static_cast<size_t>(response)
                                                                                   : buttons.size() - 1;
    return buttons[index];
}

}  // namespace penvara::shell
