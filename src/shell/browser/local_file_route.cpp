/*
 * Answers the route over HTTP: takes the path from the query, opens the image and streams it in
 * pieces of at most 64 KiB.
 */
#include "shell/browser/local_file_route.hpp"

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>

#include "shell/local_file.hpp"

namespace penvara::shell {

void ServeLocalFile(const httplib::Request& req, httplib::Response& res) {
    const auto query = req.target.find('?');
    // The raw target is used because LocalFileRequestPath does its own percent-decoding.
    auto opened = OpenLocalImage(LocalFileRequestPath(query == std::string::npos ? "" : req.target.substr(query + 1)));
    if (!opened) {
        res.status = 404;
        res.set_content("not found\n", "text/plain; charset=utf-8");
        return;
    }
    for (const HeaderField& field : kLocalFileHeaders) res.set_header(field.name, field.value);
    // The provider is a std::function, which needs a copyable callable, and LocalFile only moves;
    // the descriptor closes with the last shared copy.
    auto file = std::make_shared<LocalFile>(std::move(*opened));
    res.set_content_provider(
        file->Size(), std::string(file->ContentType()), [file](size_t offset, size_t length, httplib::DataSink& sink) {
            char buffer[64 * 1024];
            const ssize_t got = pread(file->Fd(), buffer, std::min(length, sizeof buffer), static_cast<off_t>(offset));
            // A read error or an early end of file returns false, which stops the transfer.
            return got > 0 && sink.write(buffer, static_cast<size_t>(got));
        });
}

}  // namespace penvara::shell
