#pragma once
// The local HTTP server that hands the workspace's stored images to the preview and the gallery.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "common/result.hpp"
#include "logger/logger.hpp"

namespace penvara {

inline constexpr int kImageServerPort = 10751;

class ImageServer {
public:
    // Port 0 lets the system choose a free port (used by the tests, which run side by side).
    explicit ImageServer(int port);
    ~ImageServer();
    ImageServer(const ImageServer&) = delete;
    ImageServer& operator=(const ImageServer&) = delete;

    // The process's one server, on 127.0.0.1:10751. It is never stopped.
    static ImageServer& ForProcess();

    // Starts serving `folder` the first time it is called; every later call, however the folder has
    // changed, only returns the outcome of that first start.
    Error Start(const std::string& folder, Logger& log);

    // The port it listens on once started, else the one it was given.
    int Port() const { return port_; }

private:
    struct Running;
    Error startOnce(const std::string& folder, Logger& log);

    std::atomic<int> port_;
    std::once_flag once_;
    Error outcome_;
    std::unique_ptr<Running> running_;
};

}  // namespace penvara
