/*
 * Assembles the notes service in Start and serves it in Run. Start opens the store, creates a TLS
 * or plain HTTP server, mounts the API's routes on it and binds the address, returning an error at
 * the first step that fails. Binding comes last, so a client can't connect before the routes
 * exist.
 */
#include "notes_service/notes_server.hpp"

#include "platform/http_server.hpp"

namespace penvara::notes {
namespace {

// A page keeps a few connections open and sends all its calls over them.
constexpr size_t kKeepAliveRequests = 1000;

}  // namespace

Result<std::unique_ptr<NotesServer>> NotesServer::Start(const ServerOptions& options) {
    using R = Result<std::unique_ptr<NotesServer>>;
    std::unique_ptr<NotesServer> s(new NotesServer());
    auto store = NotesStore::Open(options.database, options.quota);
    if (!store.Ok()) return R::Failure(store.error);
    s->store_ = std::move(store.value);

    // A certificate path alone decides for TLS, and the API gets the same answer.
    const bool tls = !options.tlsCert.empty();
    if (tls) {
        auto https = std::make_unique<httplib::SSLServer>(options.tlsCert.c_str(), options.tlsKey.c_str());
        if (!https->is_valid())
            return R::Failure("cannot use the TLS certificate " + options.tlsCert + " with the key " + options.tlsKey);
        s->http_ = std::move(https);
    } else {
        s->http_ = std::make_unique<platform::GuardedServer>(options.limits);
    }
    platform::ConfigureLoopbackServer(*s->http_, options.limits.threads);
    s->http_->set_keep_alive_max_count(kKeepAliveRequests);
    // The API works on the store by reference. Members are destroyed in reverse order of
    // declaration, so the server goes first, then the API, then the store.
    s->api_ = std::make_unique<NotesApi>(*s->store_, tls, options.allowedOrigins, options.trustedProxies,
                                         options.pictureCodesPerMinute);
    s->api_->Mount(*s->http_);

    const std::string address = options.host + ":" + std::to_string(options.port);
    // With port 0 the system picks the port, and Port() then reports the one it picked.
    if (options.port == 0) {
        s->port_ = s->http_->bind_to_any_port(options.host);
        if (s->port_ <= 0) return R::Failure("cannot listen on " + address);
    } else {
        if (!s->http_->bind_to_port(options.host, options.port)) return R::Failure("cannot listen on " + address);
        s->port_ = options.port;
    }
    return s;
}

void NotesServer::Run() { http_->listen_after_bind(); }

void NotesServer::Stop() { http_->stop(); }

}  // namespace penvara::notes
