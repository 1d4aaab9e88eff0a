#pragma once
// The local HTTP server that hands the workspace's stored images to the preview and the gallery.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "common/result.hpp"
#include "filemanager/image_address.hpp"
#include "logger/logger.hpp"

namespace penvara {

class ImageServer {
public:
    // Port 0 lets the system choose a free port (used by the tests, which run side by side).
    explicit ImageServer(int port);
    ~ImageServer();
    ImageServer(const ImageServer&) = delete;
    ImageServer& operator=(const ImageServer&) = delete;

    // The process's one server, on 127.0.0.1 at kImageServerPort. It is never stopped.
    static ImageServer& ForProcess();

    // Serves `folder` from now on, starting the server the first time it is called; a later call only
    // switches the folder and returns the outcome of that first start (a failed start is not retried).
    Error Start(const std::string& folder, Logger& log);
    // Switches the folder served, whether or not the server runs.
    void Serve(const std::string& folder);
    std::string Folder() const;

    // The port it listens on once started, else the one it was given.
    int Port() const { return port_; }

private:
    struct Running;
    Error StartOnce(Logger& log);

    std::atomic<int> port_;
    mutable std::mutex folderMu_;  // requests read the folder while a change of workspace switches it
    std::string folder_;
    std::once_flag once_;
    Error outcome_;
    std::unique_ptr<Running> running_;
};

}  // namespace penvara
