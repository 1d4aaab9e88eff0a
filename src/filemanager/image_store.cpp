// The image store: images saved once per content in the workspace's "imgs" folder, the index's text
// for the gallery, and the server that hands the images to the page.
#include "filemanager/image_store.hpp"

#include <openssl/evp.h>

#include "filemanager/base64.hpp"
#include "filemanager/file_manager.hpp"
#include "filemanager/images_index.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"

namespace penvara {

std::string StoredImageName(std::string_view bytes, std::string_view extension) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name;
    for (int i = 0; i < 8; ++i) {
        name += kHex[digest[i] >> 4];
        name += kHex[digest[i] & 15];
    }
    if (extension.empty() || extension.front() != '.') name += '.';
    return name + LowerText(extension);
}

Error CheckImageExtension(std::string_view extension) {
    if (extension.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
        return "invalid image extension: " + std::string(extension);
    return {};
}

Result<std::string> FileManager::SaveImageFromBase64(const std::string& data, const std::string& extension) {
    const std::string workspace = GetWorkspace();
    if (workspace.empty()) return Result<std::string>::failure("workspace not set");
    if (Base64IsBlank(data)) return Result<std::string>::failure("empty base64 data");
    if (Error e = CheckImageExtension(extension)) return Result<std::string>::failure(e);
    auto bytes = DecodeBase64(data);
    if (!bytes.ok()) return Result<std::string>::failure("base64 decode error: " + bytes.error.text);
    std::string name = StoredImageName(bytes.value, extension);
    const std::string folder = platform::JoinPath(workspace, kImagesFolderName);
    if (Error e = platform::MakeDirs(folder, 0755)) return Result<std::string>::failure(e);
    const std::string path = platform::JoinPath(folder, name);
    if (!platform::PathMissing(path)) {
        log_.Info("Image already exists: " + name);
        return name;
    }
    // Written whole or not at all: a half-written file under a content name would never be repaired.
    if (Error e = platform::ReplaceFileContents(path, bytes.value)) return Result<std::string>::failure(e);
    log_.Info("Image saved: " + name + " (" + std::to_string(bytes.value.size()) + " bytes)");
    return name;
}

std::string FileManager::GetImagesDir() {
    const std::string workspace = GetWorkspace();
    return workspace.empty() ? std::string() : platform::JoinPath(workspace, kImagesFolderName);
}

Result<std::string> FileManager::ReadImagesIndex() {
    static const std::string kEmpty = R"({"images":[]})";
    const std::string folder = GetImagesDir();
    if (folder.empty()) return kEmpty;
    const std::string path = platform::JoinPath(folder, kImagesIndexName);
    auto text = platform::ReadFileIfPresent(path);
    if (!text.ok()) return Result<std::string>::failure(text.error);
    return text.value ? std::move(*text.value) : kEmpty;
}

Error FileManager::StartImageServer() {
    const std::string folder = GetImagesDir();
    if (folder.empty()) return "workspace not set";
    if (Error e = platform::MakeDirs(folder, 0755)) return "failed to create imgs dir: " + e.text;
    return images_.Start(folder, log_);
}

std::int64_t FileManager::GetImageServerPort() { return kImageServerPort; }

}  // namespace penvara
