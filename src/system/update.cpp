// The update operations: ask the feed for its version, fetch and verify its installer, hand over to it.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "app/version.hpp"
#include "platform/files.hpp"
#include "platform/http_get.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "platform/signature.hpp"
#include "system/system.hpp"

namespace penvara {
namespace {

constexpr const char* kInstallerName = "penvara-amd64-installer.run";
constexpr const char* kDelayScriptName = "run_penvara_installer.sh";
constexpr std::size_t kMaxVersionLength = 64;

std::string TrimSpace(const std::string& text) {
    const char* space = " \t\r\n\v\f";
    std::size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// An error page or a stray binary is not a version: only a short line of printable text is offered.
Error CheckVersionText(const std::string& text) {
    if (text.size() > kMaxVersionLength) return "the update feed's version text is longer than a version";
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) return "the update feed's version text holds control characters";
    }
    return {};
}

Error CheckFeedAddress(const std::string& url) {
    if (kReleaseBuild && url.rfind("https://", 0) != 0) return "the update feed must be an https address: " + url;
    return {};
}

// Fetches a small file of the feed; a reply outside 200-299 is a failure, not a body to use.
Result<std::string> FetchFeedFile(const std::string& url) {
    if (Error e = CheckFeedAddress(url)) return Result<std::string>::failure(e);
    return platform::HttpGet(url);
}

std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string DelayScriptText(const std::string& installer, const std::string& script) {
    return "#!/bin/sh\nsleep 3\n" + ShellQuote(installer) + " /S </dev/null >/dev/null 2>&1 &\nrm -f -- " +
           ShellQuote(script) + "\n";
}

// The delay script's name is fixed, so another user of a shared temporary folder could have put a link or a
// file of theirs there: whatever is at the name is removed and the script is created anew, never opened
// through a link. If that is refused, the update stops rather than run someone else's file.
Error WriteDelayScript(const std::string& path, const std::string& text) {
    if (unlink(path.c_str()) != 0 && errno != ENOENT) return "remove " + path + ": " + platform::SystemErrorText(errno);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return "open " + path + ": " + platform::SystemErrorText(errno);
    bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    int err = errno;
    close(fd);
    return written ? Error() : Error("write " + path + ": " + platform::SystemErrorText(err));
}

}  // namespace

Result<std::string> System::CheckUpdate() {
    log_.Info("Checking update from " + updateFeedUrl);
    auto body = FetchFeedFile(updateFeedUrl + "/version.txt");
    std::string remote = TrimSpace(body.value);
    Error failure = body.ok() ? CheckVersionText(remote) : body.error;
    if (failure) {
        log_.Error("Failed to check update: " + failure.text);
        return Result<std::string>::failure(failure);
    }
    log_.Info("Remote version: " + remote + ", Current version: " + currentVersion);
    return remote == currentVersion ? std::string() : remote;
}

// Downloads the installer into a new private file of the temporary folder and returns its path. The copy
// is not executable; on any failure it is removed.
Result<std::string> System::downloadInstaller(const std::string& url) {
    std::string path = platform::JoinPath(platform::TempDir(), "penvara-update-XXXXXX.run");
    int fd = mkstemps(path.data(), 4);
    if (fd < 0) {
        std::string text = platform::SystemErrorText(errno);
        log_.Error("Create temp file failed: " + text);
        return Result<std::string>::failure(text);
    }
    log_.Info("Saving to temp file: " + path);
    std::FILE* file = fdopen(fd, "wb");
    Error failure = platform::HttpDownload(url, file);
    bool writeFailed = std::ferror(file) != 0;
    if (std::fclose(file) != 0 && !failure) {
        failure = "write " + path + ": " + platform::SystemErrorText(errno);
        writeFailed = true;
    }
    if (failure) log_.Error((writeFailed ? "Save file failed: " : "Download failed: ") + failure.text);
    if (failure) {
        unlink(path.c_str());
        return Result<std::string>::failure(failure);
    }
    return path;
}

Error System::PerformUpdate() {
    log_.Info("Starting update...");
    const std::string url = updateFeedUrl + "/" + kInstallerName;
    log_.Info("Downloading installer from " + url);
    if (Error e = CheckFeedAddress(url)) {
        log_.Error("Download failed: " + e.text);
        return e;
    }
    auto installer = downloadInstaller(url);
    if (!installer.ok()) return installer.error;

    // The copy becomes a program only once its detached signature verifies.
    auto signature = FetchFeedFile(url + ".sig");
    auto bytes = platform::ReadWholeFile(installer.value);
    Error invalid = !signature.ok() ? Error("the installer's signature could not be fetched: " + signature.error.text)
                    : !bytes.ok()   ? bytes.error
                                    : platform::VerifyEd25519(bytes.value, signature.value, updatePublicKey);
    if (invalid || chmod(installer.value.c_str(), 0700) != 0) {
        if (!invalid) invalid = "chmod " + installer.value + ": " + platform::SystemErrorText(errno);
        unlink(installer.value.c_str());
        log_.Error("Signature check failed: " + invalid.text);
        return "installer signature check failed: " + invalid.text;
    }

    const std::string script = platform::JoinPath(platform::TempDir(), kDelayScriptName);
    log_.Info("Creating delay script at " + script);
    Error started = WriteDelayScript(script, DelayScriptText(installer.value, script));
    log_.Info("Executing delay script...");
    if (!started) started = platform::StartDetached("/bin/sh", {script});
    if (started) {
        log_.Error("Start script failed: " + started.text);
        return started;
    }
    log_.Info("Update initiated, quitting app...");
    if (ctx_) ctx_->Quit();
    return {};
}

}  // namespace penvara
