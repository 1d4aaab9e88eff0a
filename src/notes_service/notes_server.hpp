#pragma once
// The notes service as a running HTTP or HTTPS server over one database.
#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include <httplib.h>

#include "common/result.hpp"
#include "notes_service/notes_api.hpp"
#include "notes_service/notes_store.hpp"
#include "notes_service/web_access.hpp"
#include "platform/guarded_server.hpp"

namespace penvara::notes {

inline constexpr const char* kDefaultHost = "127.0.0.1";
inline constexpr int kDefaultPort = 10752;

struct ServerOptions {
    std::string host = kDefaultHost;
    int port = kDefaultPort;  // 0: any free port
    std::string database;     // a SQLite file's path or a PostgreSQL address
    std::string tlsCert;      // both or neither
    std::string tlsKey;
    std::vector<std::string> allowedOrigins = DefaultOrigins();
    std::vector<std::string> trustedProxies;  // whose X-Forwarded-For is believed
    Quota quota;
    platform::ConnectionLimits limits;  // plain HTTP only, but for the threads: TLS is served by the library
    int pictureCodesPerMinute = kPictureCodesPerMinute;  // to all addresses together
};

class NotesServer {
public:
    // Opens the database and binds the address; serving starts with Run.
    static Result<std::unique_ptr<NotesServer>> Start(const ServerOptions& options);
    int Port() const { return port_; }
    // Serves until Stop is called.
    void Run();
    // True once Run has started serving; Stop before that has nothing to stop.
    bool Running() const { return http_->is_running(); }
    void Stop();

private:
    NotesServer() = default;

    std::unique_ptr<NotesStore> store_;
    std::unique_ptr<NotesApi> api_;
    std::unique_ptr<httplib::Server> http_;
    int port_ = 0;
};

}  // namespace penvara::notes
