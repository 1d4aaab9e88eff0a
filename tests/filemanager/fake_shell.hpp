#pragma once
// Stands in for the window around a service: answers file dialogs with a set reply and records what
// was asked and opened.
#include <vector>

#include "shell/shell.hpp"

namespace penvara::testing {

class FakeShell final : public shell::Shell {
public:
    Result<std::string> reply;
    std::vector<shell::FileDialogOptions> asked;
    std::vector<std::string> opened;

    void Emit(const std::string&, const std::vector<std::string>&) override {}
    Result<std::string> FileDialog(const shell::FileDialogOptions& options) override {
        asked.push_back(options);
        return reply;
    }
    Result<std::string> MessageDialog(const shell::MessageDialogOptions&) override { return std::string(); }
    void Quit() override {}
    void OpenUrl(const std::string& url) override { opened.push_back(url); }
};

}  // namespace penvara::testing
