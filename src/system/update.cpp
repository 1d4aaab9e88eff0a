// The update operations: ask the feed for its version, check its signed manifest, fetch the installer the
// manifest names and check its digest, hand over to it.
//
// The feed publishes version.txt (the version, for the question to the user), manifest.json with
// manifest.json.sig (the version and the installer's SHA-256, signed together, so an older signed installer
// cannot be passed off as an update) and the installer itself.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "build_info/build_config.hpp"
#include "common/json_reader.hpp"
#include "platform/files.hpp"
#include "platform/http_client.hpp"
#include "platform/private_temp.hpp"
#include "platform/process.hpp"
#include "platform/sha256.hpp"
#include "platform/signature.hpp"
#include "system/system.hpp"
#include "system/version_order.hpp"

namespace penvara {
namespace {

constexpr const char* kInstallerName = "penvara-amd64-installer.run";
constexpr const char* kDelayScriptName = "run_penvara_installer.sh";
constexpr std::size_t kMaxVersionLength = 64;
constexpr std::int64_t kMaxVersionReply = 256;
constexpr std::int64_t kMaxManifestBytes = 4096;
constexpr std::int64_t kMaxSignatureBytes = 1024;
// The small files of the feed come whole within this time or not at all.
constexpr std::chrono::seconds kSmallFileTime{60};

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

std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Waits for this program to quit, runs the installer silently to its end, then removes the private folder
// with the installer and itself.
std::string DelayScriptText(const std::string& installer, const std::string& folder) {
    return "#!/bin/sh\nsleep 3\n" + ShellQuote(installer) + " /S </dev/null >/dev/null 2>&1\nrm -rf -- " +
           ShellQuote(folder) + "\n";
}

bool IsLowerHex(const std::string& text, size_t length) {
    return text.size() == length && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The manifest's installer digest, once its version proves later than the running one.
Result<std::string> ReadManifest(const std::string& text) {
    using R = Result<std::string>;
    auto doc = ReadJson(text);
    if (!doc.Ok() || !doc.value.is_object()) return R::Failure("the update manifest is not valid");
    const auto& j = doc.value;
    auto version = j.find("version"), digest = j.find("sha256");
    if (version == j.end() || !version->is_string() || digest == j.end() || !digest->is_string() ||
        !IsLowerHex(digest->get<std::string>(), 64))
        return R::Failure("the update manifest is not valid");
    auto newer = IsNewerVersion(version->get<std::string>(), currentVersion);
    if (!newer) return R::Failure("the update manifest's version is not a version");
    if (!*newer)
        return R::Failure("the update manifest offers version " + version->get<std::string>() +
                          ", which is not newer than " + currentVersion);
    return digest->get<std::string>();
}

}  // namespace

std::int64_t BuiltInInstallerCap() { return std::int64_t{kMaxInstallerMiB} << 20; }

// Fetches a small file of the feed; a reply outside 200-299 is a failure, not a body to use.
Result<std::string> System::FetchSmall(const std::string& url, std::int64_t maxBytes) {
    if (Error e = CheckFeedAddress(url)) return Result<std::string>::Failure(e);
    return platform::HttpGet(url, {.maxBytes = maxBytes, .stall = limits_.stall, .total = kSmallFileTime});
}

Result<std::string> System::CheckUpdate() {
    log_.Info("Checking update from " + updateFeedUrl);
    auto body = FetchSmall(updateFeedUrl + "/version.txt", kMaxVersionReply);
    std::string remote = TrimSpace(body.value);
    Error failure = body.Ok() ? CheckVersionText(remote) : body.error;
    auto newer = IsNewerVersion(remote, currentVersion);
    if (!failure && !newer) failure = "the update feed's version text is not a version: " + remote;
    if (failure) {
        log_.Error("Failed to check update: " + failure.text);
        return Result<std::string>::Failure(failure);
    }
    log_.Info("Remote version: " + remote + ", Current version: " + currentVersion);
    return *newer ? remote : std::string();
}

// The installer's digest from the feed's manifest, once its signature verifies.
Result<std::string> System::SignedInstallerDigest() {
    using R = Result<std::string>;
    const std::string url = updateFeedUrl + "/manifest.json";
    auto manifest = FetchSmall(url, kMaxManifestBytes);
    if (!manifest.Ok()) return R::Failure("the update manifest could not be fetched: " + manifest.error.text);
    auto signature = FetchSmall(url + ".sig", kMaxSignatureBytes);
    if (!signature.Ok())
        return R::Failure("the update manifest's signature could not be fetched: " + signature.error.text);
    if (Error e = platform::VerifyEd25519(manifest.value, signature.value, updatePublicKey))
        return R::Failure("update manifest signature check failed: " + e.text);
    return ReadManifest(manifest.value);
}

// Streams the installer into a new private file, then checks its digest a block at a time.
Error System::DownloadInstaller(const std::string& url, const std::string& path, const std::string& sha256) {
    if (Error e = CheckFeedAddress(url)) return e;
    auto fd = platform::CreateExclusiveFile(path, 0600);
    if (!fd.Ok()) return fd.error;
    std::FILE* file = fdopen(fd.value, "wb");
    if (!file) {
        close(fd.value);
        return "open " + path + ": " + platform::SystemErrorText(errno);
    }
    Error failure = platform::HttpDownload(url, file, {.maxBytes = limits_.installerBytes, .stall = limits_.stall});
    if (std::fclose(file) != 0 && !failure) failure = "write " + path + ": " + platform::SystemErrorText(errno);
    if (failure) return failure;
    auto digest = platform::FileSha256(path);
    if (!digest.Ok()) return digest.error;
    if (digest.value != sha256) return "the installer's digest does not match the signed manifest";
    if (chmod(path.c_str(), 0700) != 0) return "chmod " + path + ": " + platform::SystemErrorText(errno);
    return {};
}

Error System::PerformUpdate() {
    log_.Info("Starting update...");
    auto fail = [this](const std::string& what, const Error& e) {
        log_.Error(what + e.text);
        return e;
    };
    auto digest = SignedInstallerDigest();
    if (!digest.Ok()) return fail("Update manifest refused: ", digest.error);

    // Everything of this update lives in a private folder; unless the delay script takes it over, it is
    // removed on the way out.
    platform::PrivateTempDir folder("penvara-update-");
    if (folder.CreateError()) return fail("Create temp folder failed: ", folder.CreateError());
    const std::string installer = folder / kInstallerName;
    const std::string url = updateFeedUrl + "/" + kInstallerName;
    log_.Info("Downloading installer from " + url + " to " + installer);
    if (Error e = DownloadInstaller(url, installer, digest.value)) return fail("Download failed: ", e);

    const std::string script = folder / kDelayScriptName;
    log_.Info("Executing delay script " + script);
    Error started = platform::WriteExclusiveFile(script, DelayScriptText(installer, folder.Path()), 0700);
    if (!started) started = platform::StartDetached("/bin/sh", {script});
    if (started) return fail("Start script failed: ", started);
    folder.Release();
    log_.Info("Update initiated, quitting app...");
    if (ctx_) ctx_->Quit();
    return {};
}

}  // namespace penvara
