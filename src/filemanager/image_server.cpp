#include "filemanager/image_server.hpp"

#include <fcntl.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include <httplib.h>

#include "common/image_reply_headers.hpp"
#include "filemanager/file_entry.hpp"
#include "filemanager/images_index.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"
#include "platform/http_server.hpp"

namespace penvara {
namespace {

constexpr const char* kAddress = "127.0.0.1";
constexpr time_t kTimeoutSeconds = 30;
constexpr size_t kKeepAliveRequests = 1000;
constexpr size_t kWholeReadLimit = 4u << 20;
constexpr size_t kPieceBytes = 1u << 20;

// The one name a request may ask for: a plain visible file name directly inside the image folder.
// The path arrives percent-decoded once, so a "%" that is left was encoded twice and is refused too.
bool IsServableName(std::string_view name) {
    if (name.empty() || name.front() == '.') return false;
    if (name.find_first_of(std::string_view("/\\%\0", 4)) != std::string_view::npos) return false;
    return strcasecmp(std::string(name).c_str(), kImagesIndexName) != 0;
}

std::string_view TypeByExtension(const std::string& ext) {
    static const std::pair<std::string_view, std::string_view> kTypes[] = {
        {".png", "image/png"},   {".jpg", "image/jpeg"},    {".jpeg", "image/jpeg"}, {".gif", "image/gif"},
        {".svg", "image/svg+xml"}, {".webp", "image/webp"}, {".bmp", "image/bmp"},  {".ico", "image/x-icon"},
        {".avif", "image/avif"}, {".tif", "image/tiff"},    {".tiff", "image/tiff"}};
    for (const auto& [e, type] : kTypes)
        if (e == ext) return type;
    return {};
}

std::string_view TypeByContent(std::string_view head) {
    auto starts = [&](std::string_view magic) { return head.substr(0, magic.size()) == magic; };
    if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
    if (starts("\xff\xd8\xff")) return "image/jpeg";
    if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
    if (starts("RIFF") && head.substr(8, 4) == "WEBP") return "image/webp";
    if (starts("BM")) return "image/bmp";
    if (starts(std::string_view("\0\0\1\0", 4))) return "image/x-icon";
    return "application/octet-stream";
}

// By the extension, else by the first bytes.
std::string TypeOf(const std::string& name, std::string_view bytes) {
    std::string_view type = TypeByExtension(ExtensionOf(name));
    return std::string(type.empty() ? TypeByContent(bytes.substr(0, 16)) : type);
}

void Refuse(httplib::Response& res, int status, const char* text) {
    res.status = status;
    res.set_content(text, "text/plain; charset=utf-8");
}

// Opened without waiting (a named pipe would otherwise hold the thread until a writer comes) and
// without following a link; only what then proves a regular file is served.
// Reads the file straight into the response body. Larger files are sent in pieces from an open file
// instead, so a huge file never sits in memory whole. (Mapping files was tried: unmapping per request
// costs more than the copy it saves.)
bool ServeFile(const std::string& path, const std::string& name, httplib::Response& res) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    // The status is left to the library, which answers 206 with the part a Range header asks for.
    if (size <= kWholeReadLimit) {
        res.body.resize(size);
        const bool whole = pread(fd, res.body.data(), size, 0) == static_cast<ssize_t>(size);
        close(fd);
        if (!whole) return res.body.clear(), false;
        res.set_header("Content-Type", TypeOf(name, res.body));
        return true;
    }
    char head[16];
    const ssize_t headLength = pread(fd, head, sizeof head, 0);
    const std::string type = TypeOf(name, std::string_view(head, headLength > 0 ? static_cast<size_t>(headLength) : 0));
    res.set_content_provider(
        size, type,
        [fd](size_t offset, size_t length, httplib::DataSink& sink) {
            std::string piece(std::min(length, kPieceBytes), '\0');
            ssize_t got = pread(fd, piece.data(), piece.size(), static_cast<off_t>(offset));
            return got > 0 && sink.write(piece.data(), static_cast<size_t>(got));
        },
        [fd](bool) { close(fd); });
    return true;
}

// Everything is decided before any routing: requests naming another host (DNS rebinding), other methods
// and anything but a plain file name never reach the disk.
void Answer(const httplib::Request& req, httplib::Response& res, const std::string& folder,
            const std::vector<std::string>& hosts) {
    const std::string host = req.get_header_value("Host");
    if (std::find(hosts.begin(), hosts.end(), host) == hosts.end()) return Refuse(res, 403, "forbidden");
    if (req.method != "GET" && req.method != "HEAD") {
        res.set_header("Allow", "GET, HEAD");
        return Refuse(res, 405, "method not allowed");
    }
    const std::string name = req.path.size() > 1 && req.path[0] == '/' ? req.path.substr(1) : std::string();
    if (!IsServableName(name) || !ServeFile(platform::JoinPath(folder, name), name, res))
        return Refuse(res, 404, "404 page not found");
    // Only a served name stands for fixed bytes; an error must not be kept, or a name looked up
    // before a change of workspace would stay broken for the hour.
    res.set_header("Cache-Control", "public, max-age=3600");
}

// Only SO_REUSEADDR: the library's default would let a second process share the port and take half
// of the requests.
}  // namespace

struct ImageServer::Running {
    httplib::Server server;
    std::thread thread;
    std::atomic<bool> finished{false};

    // A stop before the server listens is lost, so it is repeated until serving has ended.
    ~Running() {
        while (thread.joinable() && !finished) {
            server.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (thread.joinable()) thread.join();
    }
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
    std::call_once(once_, [&] { outcome_ = startOnce(log); });
    return outcome_;
}

Error ImageServer::startOnce(Logger& log) {
    auto running = std::make_unique<Running>();
    httplib::Server& server = running->server;
    platform::ConfigureLoopbackServer(server);
    server.set_write_timeout(kTimeoutSeconds);
    server.set_keep_alive_max_count(kKeepAliveRequests);
    httplib::Headers headers{{"Access-Control-Allow-Origin", "*"}};
    for (const HeaderField& field : kImageReplyHeaders) headers.emplace(field.name, field.value);
    server.set_default_headers(std::move(headers));

    errno = 0;
    int port = port_;
    bool bound = port == 0 ? (port = server.bind_to_any_port(kAddress)) > 0 : server.bind_to_port(kAddress, port);
    if (!bound) {
        const std::string reason = errno ? platform::SystemErrorText(errno) : "cannot listen";
        const std::string wanted = std::to_string(port_);
        Error busy = "port " + wanted + " is busy: bind " + kAddress + ":" + wanted + ": " + reason;
        log.Error(busy.text);
        return busy;
    }
    port_ = port;
    const std::vector<std::string> hosts = {"localhost:" + std::to_string(port), kAddress + (":" + std::to_string(port))};
    server.set_pre_routing_handler([this, hosts](const httplib::Request& req, httplib::Response& res) {
        Answer(req, res, Folder(), hosts);
        return httplib::Server::HandlerResponse::Handled;
    });

    running->thread = std::thread([r = running.get(), &log, address = hosts[1]] {
        log.Info("Image server started at http://" + address);
        errno = 0;
        if (!r->server.listen_after_bind()) log.Error("Image server error: " + platform::SystemErrorText(errno));
        r->finished = true;
    });
    running_ = std::move(running);
    return {};
}

}  // namespace penvara
