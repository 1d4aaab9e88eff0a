#include "shell/local_file.hpp"

#include <unistd.h>

#include <utility>

#include "platform/image_file.hpp"

namespace penvara::shell {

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
