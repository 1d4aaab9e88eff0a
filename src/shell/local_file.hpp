#pragma once
// The local-file route of the page's own origin: an image on disk, named by its absolute path, served to
// the page (relative images of the preview, gallery thumbnails). A page served from the program's origin
// cannot load file: addresses, so both front doors answer this route from the one decision below. Only
// regular files with an image extension are served, so the route cannot be used to read anything else.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/image_reply_headers.hpp"

namespace penvara::shell {

inline constexpr std::string_view kLocalFileRoute = "/api/local-file";

// Response headers for every served image: the shared image headers, and no keeping without asking,
// since the file at a path may change at any time.
using penvara::HeaderField;
inline constexpr std::array<HeaderField, 3> kLocalFileHeaders = {
    kImageReplyHeaders[0],
    kImageReplyHeaders[1],
    HeaderField{"Cache-Control", "no-cache"},
};
static_assert(std::size(kImageReplyHeaders) == 2, "every shared image header belongs in the list above");

// An image file opened for reading; the descriptor is closed with the holder.
class LocalFile {
public:
    LocalFile(int fd, std::uint64_t size, std::string_view contentType)
        : fd_(fd), size_(size), contentType_(contentType) {}
    LocalFile(LocalFile&& other) noexcept;
    LocalFile& operator=(LocalFile&&) = delete;
    ~LocalFile();

    int Fd() const { return fd_; }
    std::uint64_t Size() const { return size_; }
    std::string_view ContentType() const { return contentType_; }
    // Hands the descriptor over to a caller that closes it itself.
    int Release();

private:
    int fd_;
    std::uint64_t size_;
    std::string_view contentType_;
};

// The image file at an absolute path, opened for reading; nothing when it may not be served: a path that
// is not absolute or holds NUL, a file that is missing, not regular (folder, FIFO, device), or whose real
// name (symbolic links followed) has no image extension.
std::optional<LocalFile> OpenLocalImage(const std::string& path);

// The path a request of the route names: the percent-decoded "path" parameter of its query text
// ("path=%2Fhome%2Fa.png"; "+" is a blank); "" when absent.
std::string LocalFileRequestPath(std::string_view query);

}  // namespace penvara::shell
