#pragma once
// Image files named from outside: a document's images, the page's local-file route. A name is followed
// to the file that really holds it, which must have an image extension and be a regular file; it is
// opened without waiting (a FIFO in its place cannot hold the caller), and every later check and read
// works on that one open descriptor, so nothing can be swapped in between the check and the read.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/image_types.hpp"

namespace penvara::platform {

// An open image file; the descriptor is closed with the holder.
class ImageFile {
public:
    ImageFile(int fd, std::uint64_t size, const ImageType& byName) : fd_(fd), size_(size), byName_(&byName) {}
    ImageFile(ImageFile&& other) noexcept;
    ImageFile& operator=(ImageFile&&) = delete;
    ~ImageFile();

    int Fd() const { return fd_; }
    std::uint64_t Size() const { return size_; }
    // The type its real name gives.
    const ImageType& ByName() const { return *byName_; }
    // Hands the descriptor over to a caller that closes it itself.
    int Release();

private:
    int fd_;
    std::uint64_t size_;
    const ImageType* byName_;
};

// The file at an absolute path when its real name (links followed) has an image extension and it is a
// regular file; nothing otherwise (missing, a folder, a FIFO, a device, a NUL in the path).
std::optional<ImageFile> OpenImageByName(const std::string& path);

// Why an image was not read: it is no image (by name, kind of file or first bytes), or it could not be
// read (missing, unreadable, larger than allowed).
enum class ImageRefusal { kNotAnImage, kUnreadable };

struct ImageBytes {
    std::string bytes;
    std::string_view mediaType;  // by its first bytes
};

struct ImageRead {
    std::optional<ImageBytes> image;
    ImageRefusal refusal = ImageRefusal::kUnreadable;  // when there is no image
    std::string reason;                                // the same in words, for the log
};

// A whole image of at most maxBytes: an image by its real name's extension and by its first bytes.
ImageRead ReadImageFile(const std::string& path, std::uint64_t maxBytes);

}  // namespace penvara::platform
