#include "shell/local_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <utility>

#include "common/image_types.hpp"

namespace penvara::shell {

LocalFile::LocalFile(LocalFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), contentType_(other.contentType_) {}

LocalFile::~LocalFile() {
    if (fd_ >= 0) close(fd_);
}

int LocalFile::Release() { return std::exchange(fd_, -1); }

std::optional<LocalFile> OpenLocalImage(const std::string& path) {
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return std::nullopt;
    // The real name decides, so a link named like an image cannot lead to anything else.
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    if (!real) return std::nullopt;
    const std::string_view type = ListedImageMediaType(real.get());
    if (type.empty()) return std::nullopt;
    // Non-blocking, so a FIFO put in the file's place meanwhile cannot hold the open; fstat of the
    // descriptor, so what is served is exactly what was checked.
    const int fd = open(real.get(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    LocalFile file(fd, 0, type);
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return LocalFile(file.Release(), static_cast<std::uint64_t>(info.st_size), type);
}

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string PercentDecode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::string LocalFileRequestPath(std::string_view query) {
    while (!query.empty()) {
        const auto end = query.find('&');
        const std::string_view pair = query.substr(0, end);
        if (pair.substr(0, 5) == "path=") return PercentDecode(pair.substr(5));
        if (end == std::string_view::npos) break;
        query.remove_prefix(end + 1);
    }
    return {};
}

}  // namespace penvara::shell
