/*
 * Opens image files by path and, when asked, reads them whole. OpenImageByName resolves links,
 * judges the resolved name and returns a holder that owns the descriptor; ReadImageFile reads
 * through that descriptor under a size limit and then checks the first bytes as well.
 */
#include "platform/image_file.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "platform/files.hpp"

namespace penvara::platform {

// The source is left with -1, so its destructor does not close a descriptor that now belongs to
// the new holder.
ImageFile::ImageFile(ImageFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), byName_(other.byName_) {}

ImageFile::~ImageFile() {
    if (fd_ >= 0) close(fd_);
}

int ImageFile::Release() { return std::exchange(fd_, -1); }

std::optional<ImageFile> OpenImageByName(const std::string& path) {
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return std::nullopt;
    // The real name decides, so a link named like an image cannot lead to anything else.
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    if (!real) return std::nullopt;
    const ImageType* type = ImageTypeOfName(real.get());
    if (!type) return std::nullopt;
    // O_NOFOLLOW: a link put in the real name's place after realpath is refused, not followed.
    const int fd = open(real.get(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    // Holding the descriptor before the checks lets the early return close it; Release below then
    // passes it on to the holder with the real size.
    ImageFile file(fd, 0, *type);
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return ImageFile(file.Release(), static_cast<std::uint64_t>(info.st_size), *type);
}

ImageRead ReadImageFile(const std::string& path, std::uint64_t maxBytes) {
    const auto refused = [&](ImageRefusal why, std::string reason) { return ImageRead{std::nullopt, why, reason}; };
    struct stat info {};
    // OpenImageByName gives no reason for a refusal, so a path that cannot be looked up at all is
    // told apart here first.
    if (path.find('\0') != std::string::npos || stat(path.c_str(), &info) != 0)
        return refused(ImageRefusal::kUnreadable, "open " + path + ": " + SystemErrorText(errno ? errno : EINVAL));
    auto file = OpenImageByName(path);
    if (!file) return refused(ImageRefusal::kNotAnImage, path + ": not an image file");
    auto bytes = ReadOpenFile(file->Fd(), path, maxBytes);
    if (!bytes.Ok()) return refused(ImageRefusal::kUnreadable, bytes.error.text);
    const std::string_view type = MediaTypeByContent(std::string_view(bytes.value).substr(0, kImageHeadBytes));
    if (type.empty()) return refused(ImageRefusal::kNotAnImage, path + ": its bytes are no image");
    return {ImageBytes{std::move(bytes.value), type}, ImageRefusal::kUnreadable, {}};
}

}  // namespace penvara::platform
