#pragma once
// Stands in for the window around a service: answers file dialogs with a set reply and records what
// was asked, opened and emitted.
#include <mutex>
#include <vector>

#include "shell/shell.hpp"

namespace penvara::testing {

class FakeShell final : public shell::Shell {
public:
    Result<std::string> reply;
    std::vector<shell::FileDialogOptions> asked;
    std::vector<std::string> opened;

    void Emit(const std::string& name, const std::vector<std::string>& args) override {
        std::lock_guard lock(mu_);
        std::string line = name;
        for (const auto& a : args) line += " " + a;
        emitted_.push_back(line);
    }
    // Each event as its name and values joined by blanks, in the order emitted.
    std::vector<std::string> emitted() {
        std::lock_guard lock(mu_);
        return emitted_;
    }
    Result<std::string> FileDialog(const shell::FileDialogOptions& options) override {
        asked.push_back(options);
        return reply;
    }
    Result<std::string> MessageDialog(const shell::MessageDialogOptions&) override { return std::string(); }
    void Quit() override {}
    void OpenUrl(const std::string& url) override { opened.push_back(url); }

private:
    std::mutex mu_;
    std::vector<std::string> emitted_;
};

}  // namespace penvara::testing
