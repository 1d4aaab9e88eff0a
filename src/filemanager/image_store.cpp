// The image store: images saved once per content in the workspace's "imgs" folder, the index's text
// for the gallery, and the server that hands the images to the page.
#include "filemanager/image_store.hpp"

#include "common/base64.hpp"
#include "filemanager/file_manager.hpp"
#include "filemanager/images_index.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"
#include "platform/sha256.hpp"

namespace penvara {

namespace {

// The first 16 hex digits (8 bytes) of the digest name the image.
std::string NameFromDigest(platform::Sha256& sha, std::string_view extension) {
    std::string name = sha.HexDigest().substr(0, 16);
    if (extension.empty() || extension.front() != '.') name += '.';
    return name + LowerText(extension);
}

// Decodes straight into a temporary file of the image folder while hashing, so no whole decoded copy
// of a large image is ever held; `name` is known once the last byte went through.
struct DecodedImage {
    Error decodeError;
    std::string name;
    std::int64_t bytes = 0;
};

DecodedImage DecodeHashAndWrite(std::string_view data, std::string_view extension, platform::PendingFile& file) {
    DecodedImage out;
    platform::Sha256 sha;
    out.decodeError = DecodeBase64Into(data, [&](std::string_view block) {
        sha.Update(block);
        file.Write(block);
        out.bytes += static_cast<std::int64_t>(block.size());
    });
    out.name = NameFromDigest(sha, extension);
    return out;
}

}  // namespace

std::string StoredImageName(std::string_view bytes, std::string_view extension) {
    platform::Sha256 sha;
    sha.Update(bytes);
    return NameFromDigest(sha, extension);
}

Error CheckImageExtension(std::string_view extension) {
    if (extension.find_first_of("/\\") != std::string_view::npos)
        return "invalid image extension: " + std::string(extension);
    return {};
}

Result<std::string> FileManager::SaveImageFromBase64(const std::string& data, const std::string& extension) {
    using Out = Result<std::string>;
    const std::string workspace = GetWorkspace();
    if (workspace.empty()) return Out::Failure("workspace not set");
    if (Base64IsBlank(data)) return Out::Failure("empty base64 data");
    if (Error e = CheckImageExtension(extension)) return Out::Failure(e);
    const std::string folder = platform::JoinPath(workspace, kImagesFolderName);
    // The folder is needed before decoding starts; its failure still ranks behind a decoding one.
    const Error folderError = platform::MakeDirs(folder, 0755);
    platform::PendingFile file(folder, "image");
    DecodedImage image = DecodeHashAndWrite(data, extension, file);
    if (image.decodeError) return Out::Failure("base64 decode error: " + image.decodeError.text);
    if (folderError) return Out::Failure(folderError);
    const std::string path = platform::JoinPath(folder, image.name);
    // Only a regular file of that name counts as stored; a failed look (a name too long, a NUL) is
    // reported, never taken for "already there".
    auto present = platform::LinkStatIfPresent(path);
    if (!present.Ok()) return Out::Failure(present.error);
    if (present.value) {
        if (!present.value->isRegular) return Out::Failure("open " + path + ": not a regular file");
        log_.Info("Image already exists: " + image.name);
        return image.name;
    }
    if (Error e = file.Commit(path)) return Out::Failure(e);
    log_.Info("Image saved: " + image.name + " (" + std::to_string(image.bytes) + " bytes)");
    return image.name;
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
    if (!text.Ok()) return Result<std::string>::Failure(text.error);
    return text.value ? std::move(*text.value) : kEmpty;
}

Error FileManager::StartImageServer() {
    const std::string folder = GetImagesDir();
    if (folder.empty()) return "workspace not set";
    images_.Serve(folder);  // a running server follows the workspace even when its folder cannot be made
    if (Error e = platform::MakeDirs(folder, 0755)) return "failed to create imgs dir: " + e.text;
    return images_.Start(folder, log_);
}

std::int64_t FileManager::GetImageServerPort() { return kImageServerPort; }

std::string FileManager::ImageServerProblem() {
    std::lock_guard lock(switchMu_);
    return imageServerProblem_;
}

}  // namespace penvara
