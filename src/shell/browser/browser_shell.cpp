// Browser mode: the page and the bridge served on 127.0.0.1 for a headless or remote machine. Every
// request must come with this run's token, a Host naming this server and, when present, this server's
// own Origin; anything else is refused with 403 before it can run.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <chrono>
#include <cstdio>
#include <future>
#include <string_view>
#include <thread>
#include <httplib.h>

#include "common/json_reader.hpp"
#include "common/same_secret.hpp"
#include "platform/http_server.hpp"
#include "platform/paths.hpp"
#include "platform/random_token.hpp"
#include "shell/assets.hpp"
#include "shell/browser/event_stream.hpp"
#include "shell/browser/image_session.hpp"
#include "shell/browser/local_file_route.hpp"
#include "shell/browser/page_dialogs.hpp"
#include "shell/front_door.hpp"
#include "shell/local_file.hpp"

namespace penvara::shell {
namespace {

constexpr const char* kTokenHeader = "X-Penvara-Token";
// The pipe the signal handler writes to; its reader quits the server.
int wakeFd = -1;
// Short, because a page that went away is noticed only when a write to it fails.
constexpr int kKeepAliveSeconds = 2;
// A comment line; its exact length matters, since a stray byte would start the next event's first line.
constexpr std::string_view kKeepAlive = ": keep-alive\n\n";
// A dialog's answer is a choice or a path.
constexpr size_t kMaxDialogAnswerBytes = 1u << 20;
// How often a call's wait looks whether the program is ending, and what the page is told then.
constexpr std::chrono::milliseconds kCallPoll{200};
constexpr const char* kEnding = "penvara is ending";

class BrowserShell final : public Shell {
public:
    BrowserShell(EventStream& events, PageDialogs& dialogs, httplib::Server& server, std::atomic<bool>& ending)
        : events_(events), dialogs_(dialogs), server_(server), ending_(ending) {}

    void Emit(const std::string& name, const std::vector<std::string>& args) override {
        bridge::Json event = {{"name", name}, {"args", args}};
        events_.Publish(event.dump(-1, ' ', false, bridge::Json::error_handler_t::replace));
    }

    Result<std::string> FileDialog(const FileDialogOptions& options) override {
        static constexpr const char* kKinds[] = {"save", "open", "folder"};
        const FileDialogPreset& preset = options.preset;
        bridge::Json filters = bridge::Json::array();
        for (const auto& type : preset.filters) filters.push_back({{"name", type.name}, {"patterns", type.patterns}});
        return dialogs_.Ask({{"kind", kKinds[static_cast<int>(options.kind)]},
                             {"title", options.title},
                             {"start", preset.folder.empty() ? platform::HomeDir().value : preset.folder},
                             {"name", preset.name},
                             {"filters", filters}});
    }

    Result<std::string> MessageDialog(const MessageDialogOptions& options) override {
        return dialogs_.Ask({{"kind", "message"},
                             {"title", options.title},
                             {"message", options.message},
                             {"buttons", options.buttons}});
    }

    void Quit() override {
        ending_ = true;
        events_.CloseAll();
        server_.stop();
    }

    // There is no desktop to open it on; the page opens the address in a new browser tab itself.
    void OpenUrl(const std::string& url) override { Emit("penvara:open-url", {url}); }

private:
    EventStream& events_;
    PageDialogs& dialogs_;
    httplib::Server& server_;
    std::atomic<bool>& ending_;
};

class BrowserServer {
public:
    BrowserServer(int port, bridge::Dispatcher& dispatcher)
        : port_(port),
          token_(platform::RandomToken()),
          session_(port, token_),
          dispatcher_(dispatcher),
          dialogs_(events_),
          shell_(events_, dialogs_, server_, ending_) {}

    Error Run(const Hooks& hooks) {
        Configure();
        if (!server_.bind_to_port("127.0.0.1", port_))
            return Error("listen tcp 127.0.0.1:" + std::to_string(port_) + ": bind: address already in use");
        std::printf("Penvara is serving at http://127.0.0.1:%d/#token=%s\n", port_, token_.c_str());
        std::fflush(stdout);
        StopOnSignals();
        std::thread startup([this, &hooks] { hooks.startup(&shell_); });
        server_.listen_after_bind();
        startup.join();  // it uses the shell, which ends with this server
        WakeSignalWaiter();
        hooks.shutdown(&shell_);
        return {};
    }

private:
    // Ctrl+C and TERM end the server the orderly way, so the shut-down hook still runs. The handler only
    // writes to a pipe, which is safe in a signal handler whichever thread the signal lands on; a waiting
    // thread does the rest.
    void StopOnSignals() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        wakeFd = fds[1];
        struct sigaction action {};
        action.sa_handler = [](int) {
            const char byte = 1;
            (void)!write(wakeFd, &byte, 1);
        };
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
        signalWaiter_ = std::thread([this, readFd = fds[0]] {
            char byte;
            while (read(readFd, &byte, 1) < 0 && errno == EINTR) {
            }
            shell_.Quit();
        });
    }

    // The waiting thread uses the shell, so it ends before the server does; a second quit does nothing.
    void WakeSignalWaiter() {
        if (!signalWaiter_.joinable()) return;
        const char byte = 1;
        (void)!write(wakeFd, &byte, 1);
        signalWaiter_.join();
    }

    bool HostAllowed(const httplib::Request& req) const {
        const std::string host = req.get_header_value("Host");
        const std::string port = ":" + std::to_string(port_);
        return host == "127.0.0.1" + port || host == "localhost" + port;
    }

    bool OriginAllowed(const httplib::Request& req) const {
        if (!req.has_header("Origin")) return true;
        const std::string origin = req.get_header_value("Origin");
        const std::string port = ":" + std::to_string(port_);
        return origin == "http://127.0.0.1" + port || origin == "http://localhost" + port;
    }

    bool TokenGiven(const httplib::Request& req) const {
        std::string given =
            req.has_header(kTokenHeader) ? req.get_header_value(kTokenHeader) : req.get_param_value("token");
        return SameSecret(given, token_);
    }

    // The local-file route also admits the image session: an <img> cannot send the token. Only for the
    // page's own requests where the browser tells: a page on another port of this host is "same-site".
    bool InImageSession(const httplib::Request& req) const {
        if (req.path != kLocalFileRoute) return false;
        if (req.has_header("Sec-Fetch-Site") && req.get_header_value("Sec-Fetch-Site") != "same-origin") return false;
        return session_.CarriedBy(req.get_header_value("Cookie"), req.get_param_value("key"));
    }

    void RouteImages() {
        // The exchange carries no body; one sent anyway is refused unread rather than kept.
        server_.Post("/api/session", [this](const httplib::Request& req, httplib::Response& res,
                                            const httplib::ContentReader& content) {
            if (auto body = platform::ReadBodyWithin(req, content, 0); !body.Ok())
                return platform::ReplyThenClose(res, 413, body.error.text + "\n", "text/plain; charset=utf-8");
            res.set_header("Set-Cookie", session_.SetCookieValue());
            res.set_header("Cache-Control", "no-store");
            res.set_content(bridge::Json{{"key", session_.Key()}}.dump(), "application/json");
        });
        server_.Get(std::string(kLocalFileRoute), ServeLocalFile);
    }

    static void Refuse(httplib::Response& res) {
        res.status = 403;
        res.set_content("forbidden\n", "text/plain; charset=utf-8");
    }

    void Configure() {
        platform::ConfigureLoopbackServer(server_);
        server_.set_payload_max_length(bridge::kMaxRequestBytes);
        server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            bool api = req.path.rfind("/api/", 0) == 0;
            if (!HostAllowed(req) || !OriginAllowed(req) || (api && !TokenGiven(req) && !InImageSession(req))) {
                Refuse(res);
                return httplib::Server::HandlerResponse::Handled;
            }
            // A body that gives no length would be read until the connection ends, before any route is found.
            if (platform::ReadsBodyToTheEnd(req)) {
                platform::ReplyThenClose(res, 411, "a request body needs a Content-Length\n",
                                         "text/plain; charset=utf-8");
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
        server_.Post("/api/call", [this](const httplib::Request& req, httplib::Response& res,
                                         const httplib::ContentReader& content) { Call(req, res, content); });
        server_.Post("/api/dialog", [this](const httplib::Request& req, httplib::Response& res,
                                           const httplib::ContentReader& content) {
            auto body = platform::ReadBodyWithin(req, content, kMaxDialogAnswerBytes);
            if (!body.Ok())
                return platform::ReplyThenClose(res, 413, body.error.text + "\n", "text/plain; charset=utf-8");
            auto answer = ReadJson<bridge::Json>(body.value);
            res.status = answer.Ok() && dialogs_.Answer(answer.value) ? 204 : 404;
        });
        RouteImages();
        platform::RefuseOtherBodies(server_);
        server_.Get("/api/events", [this](const httplib::Request&, httplib::Response& res) { Events(res); });
        server_.Get(".*", [](const httplib::Request& req, httplib::Response& res) { ServeAsset(req, res); });
    }

    void Call(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& content) {
        res.set_header("Cache-Control", "no-store");
        auto body = platform::ReadBodyWithin(req, content, bridge::kMaxRequestBytes);
        if (!body.Ok())
            return platform::ReplyThenClose(res, 200, bridge::Dispatcher::ErrorReply(body.error.text),
                                            "application/json");
        auto reply = std::make_shared<std::promise<std::string>>();
        auto answer = reply->get_future();
        dispatcher_.Dispatch(std::move(body.value), [reply](std::string text) { reply->set_value(std::move(text)); });
        // The server ends only once every connection's task has: a call that never returns (a disk that
        // hangs) must not hold the program's end, so the wait gives up once the server is stopping.
        while (answer.wait_for(kCallPoll) != std::future_status::ready) {
            if (ending_)
                return platform::ReplyThenClose(res, 200, bridge::Dispatcher::ErrorReply(kEnding), "application/json");
        }
        auto text = std::make_shared<const std::string>(answer.get());
        platform::SendUncompressed(res, *text, "application/json", text);
    }

    void Events(httplib::Response& res) {
        auto subscriber = events_.Subscribe();
        res.set_header("Cache-Control", "no-store");
        res.set_chunked_content_provider(
            "text/event-stream",
            [subscriber](size_t, httplib::DataSink& sink) {
                std::unique_lock lock(subscriber->mu);
                subscriber->ready.wait_for(lock, std::chrono::seconds(kKeepAliveSeconds),
                                           [&] { return subscriber->closed || !subscriber->pending.empty(); });
                if (subscriber->closed) return false;
                if (subscriber->pending.empty())
                    return sink.write(kKeepAlive.data(), kKeepAlive.size());  // finds dead peers
                while (!subscriber->pending.empty()) {
                    std::string frame = std::move(subscriber->pending.front());
                    subscriber->pending.pop_front();
                    if (!sink.write(frame.data(), frame.size())) return false;
                }
                return true;
            },
            [this, subscriber](bool) {
                events_.Unsubscribe(subscriber);
                if (events_.SubscriberCount() == 0)
                    dialogs_.AbandonAll("the page that was to answer the dialog has closed");
            });
    }

    static void ServeAsset(const httplib::Request& req, httplib::Response& res) {
        const Asset* asset = FindAsset(req.path);
        if (!asset) {
            res.status = 404;
            res.set_content("not found\n", "text/plain; charset=utf-8");
            return;
        }
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Cache-Control", "no-cache");
        platform::SendUncompressed(res, asset->data, std::string(MediaType(asset->path)).c_str());
    }

    int port_;
    std::string token_;
    ImageSession session_;
    bridge::Dispatcher& dispatcher_;
    httplib::Server server_;
    // Set once the program is to end (the library's own running flag stays up until every task is done).
    std::atomic<bool> ending_{false};
    EventStream events_;
    PageDialogs dialogs_;
    BrowserShell shell_;
    std::thread signalWaiter_;
};

}  // namespace

Error RunBrowserMode(const ServeOptions& options, bridge::Dispatcher& dispatcher, const Hooks& hooks) {
    BrowserServer server(options.port, dispatcher);
    return server.Run(hooks);
}

}  // namespace penvara::shell
