#pragma once
// What the services may ask of the user interface around them. Both front doors (the window and browser
// mode) implement it; the services see only this, never the toolkit.
#include <string>
#include <vector>

#include "common/result.hpp"

namespace penvara::shell {

enum class FileDialogKind { Save, Open, Folder };

// One choice of the dialog's file types: a name the user sees and the patterns it admits ("*.docx").
struct FileFilter {
    std::string name;
    std::vector<std::string> patterns;
};

// What a file dialog starts with; anything left empty is the dialog's own choice.
struct FileDialogPreset {
    std::string folder;
    std::string name;  // the file name proposed in a save dialog
    std::vector<FileFilter> filters;
};

struct FileDialogOptions {
    FileDialogKind kind = FileDialogKind::Open;
    std::string title;  // empty: the system's default title
    FileDialogPreset preset;
};

enum class MessageKind { Info, Question, Error };

struct MessageDialogOptions {
    MessageKind kind = MessageKind::Info;
    std::string title;
    std::string message;
    std::vector<std::string> buttons;  // the first is the default answer
};

class Shell {
public:
    virtual ~Shell() = default;

    // Delivers an event with its text values to every listener of the page.
    virtual void Emit(const std::string& name, const std::vector<std::string>& args) = 0;
    // The chosen path, or "" when the user cancels.
    virtual Result<std::string> FileDialog(const FileDialogOptions& options) = 0;
    // The label of the button the user chose.
    virtual Result<std::string> MessageDialog(const MessageDialogOptions& options) = 0;
    virtual void Quit() = 0;
    virtual void OpenUrl(const std::string& url) = 0;
};

}  // namespace penvara::shell

namespace penvara {
// The start-up context the services keep: the running shell, or nullptr before the start-up hook.
using Context = shell::Shell*;
}  // namespace penvara
