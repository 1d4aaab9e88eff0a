/*
 * Opens a listed image into a move-only holder that owns its descriptor, and finds the wanted path
 * in a request's query.
 */
#include "shell/local_file.hpp"

#include <unistd.h>

#include <utility>

#include "common/percent_decode.hpp"
#include "platform/image_file.hpp"

namespace penvara::shell {

// The source is left with -1, so its destructor does not close the descriptor that moved here.
LocalFile::LocalFile(LocalFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), contentType_(other.contentType_) {}

LocalFile::~LocalFile() {
    if (fd_ >= 0) close(fd_);
}

int LocalFile::Release() { return std::exchange(fd_, -1); }

std::optional<LocalFile> OpenLocalImage(const std::string& path) {
    auto file = platform::OpenImageByName(path);
    if (!file || !file->ByName().listed) return std::nullopt;
    const std::uint64_t size = file->Size();
    return LocalFile(file->Release(), size, file->ByName().mediaType);
}

std::string LocalFileRequestPath(std::string_view query) {
    while (!query.empty()) {
        const auto end = query.find('&');
        const std::string_view pair = query.substr(0, end);
        // The first pair that begins with "path=" wins: "key=1&path=%2Fa.png" skips the key and
        // gives "/a.png".
        if (pair.substr(0, 5) == "path=") return PercentDecoded(pair.substr(5), true);
        if (end == std::string_view::npos) break;
        query.remove_prefix(end + 1);
    }
    return {};
}

}  // namespace penvara::shell
