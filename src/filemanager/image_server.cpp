#include "filemanager/image_server.hpp"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "common/image_reply_headers.hpp"
#include "filemanager/file_entry.hpp"
#include "filemanager/images_index.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"
#include "platform/file_http_server.hpp"

namespace penvara {
namespace {

constexpr const char* kAddress = "127.0.0.1";
// A client sends its request at once: one quiet for longer, in a request or between requests, is let go.
constexpr std::chrono::seconds kReadTimeout{5};
constexpr std::chrono::seconds kWriteTimeout{30};
constexpr size_t kKeepAliveRequests = 1000;

// The one name a request may ask for: a plain visible file name directly inside the image folder.
// The path arrives percent-decoded once, so a "%" that is left was encoded twice and is refused too.
bool IsServableName(std::string_view name) {
    if (name.empty() || name.front() == '.') return false;
    if (name.find_first_of(std::string_view("/\\%\0", 4)) != std::string_view::npos) return false;
    return strcasecmp(std::string(name).c_str(), kImagesIndexName) != 0;
}

// By the extension, else by the first bytes.
std::string TypeOf(const std::string& name, int fd) {
    if (const ImageType* type = FindImageType(ExtensionOf(name))) return std::string(type->mediaType);
    char head[kImageHeadBytes];
    const ssize_t got = pread(fd, head, sizeof head, 0);
    const std::string_view type = MediaTypeByContent(std::string_view(head, got > 0 ? static_cast<size_t>(got) : 0));
    return type.empty() ? "application/octet-stream" : std::string(type);
}

platform::FileReply Refuse(int status, const char* text) {
    platform::FileReply reply;
    reply.status = status;
    reply.contentType = "text/plain; charset=utf-8";
    reply.text = text;
    return reply;
}

// Opened without waiting (a named pipe would otherwise hold the server until a writer comes) and
// without following a link; only what then proves a regular file is served. Its bytes are never read
// here, except the first few when the name gives no type.
bool OpenFile(const std::string& path, const std::string& name, platform::FileReply& reply) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    reply.contentType = TypeOf(name, fd);
    reply.file = fd;
    reply.fileSize = static_cast<std::uint64_t>(st.st_size);
    return true;
}

// Everything is decided before the disk is touched: requests naming another host (DNS rebinding), other
// methods and anything but a plain file name never reach it.
platform::FileReply Answer(const platform::RequestHead& req, const std::string& folder,
                           const std::vector<std::string>& hosts) {
    if (std::find(hosts.begin(), hosts.end(), req.host) == hosts.end()) return Refuse(403, "forbidden");
    if (req.method != "GET" && req.method != "HEAD") {
        platform::FileReply reply = Refuse(405, "method not allowed");
        reply.fields = "Allow: GET, HEAD\r\n";
        return reply;
    }
    const std::string name = req.path.size() > 1 && req.path[0] == '/' ? req.path.substr(1) : std::string();
    platform::FileReply reply;
    if (!IsServableName(name) || !OpenFile(platform::JoinPath(folder, name), name, reply))
        return Refuse(404, "404 page not found");
    // Only a served name stands for fixed bytes; an error must not be kept, or a name looked up
    // before a change of workspace would stay broken for the hour.
    reply.fields = "Cache-Control: public, max-age=3600\r\n";
    return reply;
}

// No cross-origin grant: the page reads these images through its own origin, and a page of any other
// origin has no business reading a user's pictures.
std::string CommonFields() {
    std::string fields;
    for (const HeaderField& field : kImageReplyHeaders) fields += std::string(field.name) + ": " + field.value + "\r\n";
    return fields;
}

}  // namespace

struct ImageServer::Running {
    explicit Running(platform::FileHandler handler)
        : server({CommonFields(), kReadTimeout, kWriteTimeout, kKeepAliveRequests}, std::move(handler)) {}
    ~Running() {
        server.Stop();
        if (thread.joinable()) thread.join();
    }

    platform::FileHttpServer server;
    std::thread thread;
};

ImageServer::ImageServer(int port) : port_(port) {}
ImageServer::~ImageServer() = default;

ImageServer& ImageServer::ForProcess() {
    static ImageServer* server = new ImageServer(kImageServerPort);  // lives until the process ends
    return *server;
}

void ImageServer::Serve(const std::string& folder) {
    std::lock_guard lock(folderMu_);
    folder_ = folder;
}

std::string ImageServer::Folder() const {
    std::lock_guard lock(folderMu_);
    return folder_;
}

Error ImageServer::Start(const std::string& folder, Logger& log) {
    Serve(folder);
    std::call_once(once_, [&] { outcome_ = StartOnce(log); });
    return outcome_;
}

Error ImageServer::StartOnce(Logger& log) {
    const int wanted = port_;
    // Requests are answered with the folder of the moment, and only for this server's own host names.
    auto hosts = std::make_shared<std::vector<std::string>>();
    auto running = std::make_unique<Running>(
        [this, hosts](const platform::RequestHead& req) { return Answer(req, Folder(), *hosts); });
    const Result<int> bound = running->server.Bind(kAddress, wanted);
    if (!bound.Ok()) {
        const std::string port = std::to_string(wanted);
        Error busy = "port " + port + " is busy: bind " + kAddress + ":" + port + ": " + bound.error.text;
        log.Error(busy.text);
        return busy;
    }
    port_ = bound.value;
    const std::string address = kAddress + (":" + std::to_string(bound.value));
    *hosts = {"localhost:" + std::to_string(bound.value), address};

    running->thread = std::thread([r = running.get(), &log, address] {
        log.Info("Image server started at http://" + address);
        if (Error e = r->server.Serve()) log.Error("Image server error: " + e.text);
    });
    running_ = std::move(running);
    return {};
}

}  // namespace penvara
