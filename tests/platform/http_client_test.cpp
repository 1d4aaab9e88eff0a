/*
 * Runs the HTTP client's GET and form POST against a real httplib server inside the test process.
 * A Peer serves on its own thread and reports what reached it, so the checks compare what was sent
 * with what arrived. The loopback tests turn each outcome into one string with Answer and let
 * FromPeer decide whether the peer itself wrote it. A request there ends at the peer, at a second
 * Peer set as the proxy, or in an error.
 */
#include "platform/http_client.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <stdlib.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "common/base64.hpp"

namespace penvara::platform {
namespace {

// A peer listening on every address: GET / answers "hello", POST /form echoes the parts it received (their
// contents in Base64) and POST /fail answers 500 with a body.
class Peer {
public:
    Peer() {
        server_.Get("/",
                    [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
        server_.Post("/form", [](const httplib::Request& req, httplib::Response& res) {
            nlohmann::json parts = nlohmann::json::object();
            // Base64 keeps the JSON valid for arbitrary bytes, since dump() throws on text that is
            // not UTF-8.
            for (const auto& [name, part] : req.files)
                parts[name] = {
                    {"content", EncodeBase64(part.content)}, {"filename", part.filename}, {"type", part.content_type}};
            res.set_content(parts.dump(), "application/json");
        });
        server_.Post("/fail", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("recognition failed", "text/plain");
        });
        port_ = server_.bind_to_any_port("0.0.0.0");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~Peer() {
        // listen_after_bind returns only after stop, so joining first would hang.
        server_.stop();
        thread_.join();
    }
    std::string Url(const std::string& path, const std::string& host = "127.0.0.1") const {
        return "http://" + host + ":" + std::to_string(port_) + path;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// This machine's first IPv4 address that is not loopback; "" when it has none.
std::string OutsideAddress() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return "";
    std::string found;
    for (ifaddrs* a = list; a && found.empty(); a = a->ifa_next) {
        // An interface may carry no address at all, and the family has to be known before the cast
        // to sockaddr_in.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        in_addr address = reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr;
        if ((ntohl(address.s_addr) >> 24) == 127) continue;
        char text[INET_ADDRSTRLEN] = {};
        found = inet_ntop(AF_INET, &address, text, sizeof text);
    }
    freeifaddrs(list);
    return found;
}

// What a GET of / or a POST of a one-field form to /form gives: the body, or the error.
std::string Answer(const Peer& peer, bool post, const HttpOptions& options, const std::string& host = "127.0.0.1") {
    if (post) {
        auto reply = HttpPostForm(peer.Url("/form", host), {{"field", "value"}}, options);
        return reply.Ok() ? reply.value.body : "error: " + reply.error.text;
    }
    auto body = HttpGet(peer.Url("/", host), options);
    return body.Ok() ? body.value : "error: " + body.error.text;
}

// True when the answer is the peer's own reply to the request.
bool FromPeer(const std::string& answer, bool post) {
    // The form reply is JSON, so the field's content is searched for with its quotes: "value"
    // arrives as "dmFsdWU=".
    return post ? answer.find('"' + EncodeBase64("value") + '"') != std::string::npos : answer == "hello";
}

TEST(HttpPostForm, SendsEachPartWithItsNameAndAFilePartWithItsFileNameAndType) {
    Peer peer;
    std::string image(200000, '\0');  // binary, and longer than one read of the part
    // 7 shares no factor with 256, so the bytes run through all 256 values: 0, 7, ... 252, then
    // 259 wraps to 3.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7);
    auto reply = HttpPostForm(peer.Url("/form"), {{"image", image, "upload.png"}, {"sep", "\n$$\n,\n$$\n"}});
    ASSERT_EQ(reply.error.text, "");
    EXPECT_EQ(reply.value.status, 200);
    auto parts = nlohmann::json::parse(reply.value.body);
    EXPECT_EQ(parts["image"]["content"], EncodeBase64(image));
    EXPECT_EQ(parts["image"]["filename"], "upload.png");
    EXPECT_EQ(parts["image"]["type"], "application/octet-stream");
    EXPECT_EQ(parts["sep"]["content"], EncodeBase64("\n$$\n,\n$$\n"));
    EXPECT_EQ(parts["sep"]["filename"], "");
    EXPECT_EQ(parts["sep"]["type"], "");
}

TEST(HttpPostForm, ReturnsAnErrorReplyWithItsStatusAndFailsOnlyOnTheTransfer) {
    Peer peer;
    auto failed = HttpPostForm(peer.Url("/fail"), {{"field", "value"}});
    ASSERT_EQ(failed.error.text, "");
    EXPECT_EQ(failed.value.status, 500);
    EXPECT_EQ(failed.value.body, "recognition failed");

    // The echo holds the 100 bytes as 136 Base64 characters, which is over the limit of 50.
    auto capped = HttpPostForm(peer.Url("/form"), {{"field", std::string(100, 'x')}}, {.maxBytes = 50});
    EXPECT_EQ(capped.error.text, TooLargeText(50));
}

TEST(HttpLoopbackOnly, GoesStraightToTheServerWhateverProxyIsConfigured) {
    Peer peer;
    Peer proxy;  // answers a proxied request with no reply of the peer's
    ASSERT_EQ(setenv("http_proxy", proxy.Url("").c_str(), 1), 0);
    for (bool post : {false, true}) {
        // This is the control: without it, the check below would also pass if the proxy setting
        // had no effect.
        EXPECT_FALSE(FromPeer(Answer(peer, post, {}), post)) << "the request went through the proxy";
        EXPECT_TRUE(FromPeer(Answer(peer, post, {.loopbackOnly = true}), post));
    }
    // The variable belongs to the whole process and would redirect later tests.
    unsetenv("http_proxy");
}

TEST(HttpLoopbackOnly, RefusesAnAddressThatIsNotLoopback) {
    std::string outside = OutsideAddress();
    if (outside.empty()) GTEST_SKIP() << "this machine has no address besides loopback";
    Peer peer;
    for (bool post : {false, true}) {
        EXPECT_TRUE(FromPeer(Answer(peer, post, {}, outside), post)) << "the peer answers there";
        // rfind with position 0 looks only at the start, so 0 means the answer begins with "error:
        // ".
        EXPECT_EQ(Answer(peer, post, {.loopbackOnly = true}, outside).rfind("error: ", 0), 0u);
    }
}

}  // namespace
}  // namespace penvara::platform
