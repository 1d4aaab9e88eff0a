/*
 * Creates the target file before asking for the URL, so a path that cannot be created costs no
 * transfer.
 */
#include "soft/download.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "platform/files.hpp"
#include "platform/http_client.hpp"
#include "platform/private_temp.hpp"

namespace penvara::soft {

Error DownloadFile(const std::string& url, const std::string& path) {
    auto fd = platform::CreateExclusiveFile(path);
    if (!fd.Ok()) return fd.error;
    std::unique_ptr<FILE, decltype(&fclose)> out(fdopen(fd.value, "wb"), fclose);
    if (!out) {
        // Saved before close can change errno; without a stream, nothing else closes the
        // descriptor.
        int err = errno;
        close(fd.value);
        return "open " + path + ": " + platform::SystemErrorText(err);
    }
    return platform::HttpDownload(url, out.get());
}

}  // namespace penvara::soft
