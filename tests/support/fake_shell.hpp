#pragma once
// Stands in for the window around a service: answers dialogs with set replies and records what was
// asked, opened and emitted and whether the program was told to quit. Services may call it from their own
// threads.
#include <mutex>
#include <vector>

#include "host/shell.hpp"

namespace penvara::testing {

class FakeShell final : public shell::Shell {
public:
    Result<std::string> reply;  // the answer to file dialogs
    std::string messageReply;   // the button chosen in message dialogs
    std::vector<shell::FileDialogOptions> asked;
    std::vector<std::string> opened;

    void Emit(const std::string& name, const std::vector<std::string>& args) override {
        std::lock_guard lock(mu_);
        std::string line = name;
        for (const auto& a : args) line += " " + a;
        emitted_.push_back(line);
    }
    // Each event as its name and values joined by blanks, in the order emitted.
    std::vector<std::string> Emitted() {
        std::lock_guard lock(mu_);
        return emitted_;
    }
    Result<std::string> FileDialog(const shell::FileDialogOptions& options) override {
        asked.push_back(options);
        return reply;
    }
    Result<std::string> MessageDialog(const shell::MessageDialogOptions& options) override {
        std::lock_guard lock(mu_);
        messages_.push_back(options);
        return messageReply;
    }
    void Quit() override {
        std::lock_guard lock(mu_);
        ++quits_;
    }
    void OpenUrl(const std::string& url) override { opened.push_back(url); }

    std::vector<shell::MessageDialogOptions> Messages() {
        std::lock_guard lock(mu_);
        return messages_;
    }
    int Quits() {
        std::lock_guard lock(mu_);
        return quits_;
    }

private:
    std::mutex mu_;
    std::vector<std::string> emitted_;
    std::vector<shell::MessageDialogOptions> messages_;
    int quits_ = 0;
};

}  // namespace penvara::testing
