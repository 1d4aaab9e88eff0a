/*
 * Exercises the image server over real loopback sockets: what it serves and refuses, the headers
 * of its replies, how long connections last and how it starts. Ordinary fetches use an HTTP
 * client; Send and Get pass exact bytes and read until the server closes; Connection takes several
 * replies from one socket. The port is chosen at the start, so tests read it back and name it in
 * the Host field, without which the server refuses. Tests near the end cover busy ports,
 * overlapping starts and starts that must fail.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <iterator>
#include <memory>
#include <thread>

#include <httplib.h>

#include "support/fake_shell.hpp"
#include "filemanager/fixture.hpp"

namespace penvara::testing {
namespace {

namespace fs = std::filesystem;

// One reply cut at its blank line. The head includes the status line but not the line break after
// its last field. A status of 0 means that no usable reply came, which matches none of the
// statuses expected.
struct RawResponse {
    int status = 0;
    std::string head;
    std::string body;
};

// Sends the request bytes exactly as given, so nothing between the test and the server rewrites the path.
RawResponse Send(int port, const std::string& request) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    RawResponse out;
    // A failed connection or a short write skips the reading, and the status stays 0.
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
        std::string all;
        char buf[4096];
        // Reads until the server closes, so the request must bring that about or this would wait
        // on a kept connection: Get asks for it with "Connection: close", and the one direct
        // caller speaks HTTP/1.0.
        for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) all.append(buf, static_cast<size_t>(n));
        size_t split = all.find("\r\n\r\n");
        // Without a blank line the search gives npos, the whole text becomes the head and the body
        // stays empty.
        out.head = all.substr(0, split);
        out.body = split == std::string::npos ? "" : all.substr(split + 4);
        // "HTTP/1.1 " takes nine characters, so the status is the three digits from offset 9. The
        // length check keeps stoi away from a reply cut short.
        if (all.size() > 12) out.status = std::stoi(all.substr(9, 3));
    }
    close(fd);
    return out;
}

// The default Host is one the server accepts, so tests of other matters are not stopped by the
// host check.
RawResponse Get(int port, const std::string& target, const std::string& method = "GET", std::string host = "") {
    if (host.empty()) host = "localhost:" + std::to_string(port);
    return Send(port, method + " " + target + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
}

// Starts the server over a folder with two pictures to serve and several things it must not give
// out: the index, a hidden file, a subfolder and a link to secret.txt outside.
class ImageServerTest : public FileManagerTest {
protected:
    void SetUp() override {
        FileManagerTest::SetUp();
        UseWorkspace();
        // Twelve bytes, the eight of the PNG signature and then "rest"; the ranges and lengths
        // checked below count on this.
        Put("imgs/pic.png", std::string("\x89PNG\r\n\x1a\nrest", 12));
        // Starts like a JPEG and has no extension, so its type can come only from its content.
        Put("imgs/noext", std::string("\xff\xd8\xff\xe0jpeg", 8));
        Put("imgs/images.json", R"({"images":[]})");
        Put("imgs/.hidden.png", "hidden");
        Put("imgs/sub/inner.png", "inner");
        Put("secret.txt", "SECRET");
        fs::create_symlink(ws / "secret.txt", Imgs("link.png"));
        ASSERT_TRUE(fm.StartImageServer().Ok());
        // Read after the start, because the fixture asks for port 0 and the real number is known
        // only once the server runs.
        port = server.Port();
    }

    int port = 0;
};

TEST_F(ImageServerTest, ServesStoredBytesWithBothHeaders) {
    httplib::Client client("127.0.0.1", port);
    client.set_default_headers({{"Host", "localhost:" + std::to_string(port)}});
    auto res = client.Get("/pic.png");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, std::string("\x89PNG\r\n\x1a\nrest", 12));
    EXPECT_EQ(res->get_header_value("Content-Type"), "image/png");
    EXPECT_FALSE(res->has_header("Access-Control-Allow-Origin")) << "no other origin may read the pictures";
    EXPECT_EQ(res->get_header_value("Cache-Control"), "public, max-age=3600");

    auto sniffed = client.Get("/noext");
    ASSERT_TRUE(sniffed);
    EXPECT_EQ(sniffed->get_header_value("Content-Type"), "image/jpeg") << "typed by its first bytes";

    // The signature fills bytes 0 to 7, so the range from 8 on is "rest".
    auto range = client.Get("/pic.png", {{"Range", "bytes=8-"}});
    ASSERT_TRUE(range);
    EXPECT_EQ(range->status, 206);
    EXPECT_EQ(range->body, "rest");

    // Large files are sent in pieces; every byte and any part of them must still arrive.
    std::string large(5u << 20, '\0');
    // i * 7 alone repeats every 256 bytes; adding i / 4096 shifts the pattern from one 4096-byte
    // block to the next, so a lost block or two neighbours in the wrong order would show.
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 + i / 4096);
    Put("imgs/large.webp", large);
    auto whole = client.Get("/large.webp");
    ASSERT_TRUE(whole);
    // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes of binary data.
    EXPECT_TRUE(whole->body == large);
    EXPECT_EQ(whole->get_header_value("Content-Type"), "image/webp");
    // The file has 5,242,880 bytes, which leaves 242,880 for this range.
    auto tail = client.Get("/large.webp", {{"Range", "bytes=5000000-"}});
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->status, 206);
    EXPECT_TRUE(tail->body == large.substr(5000000));

    RawResponse head = Get(port, "/pic.png", "HEAD", "127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(head.status, 200);
    EXPECT_NE(head.head.find("Content-Length: 12"), std::string::npos);
    EXPECT_EQ(head.body, "");
}

TEST_F(ImageServerTest, GivesNothingButPlainFilesOfTheImageFolder) {
    // The targets try parent folders written plainly, encoded once and encoded twice, backslashes,
    // subfolders, the folder itself, the index in other spellings, hidden names, a link and an
    // encoded zero byte. They get the same 404 as a name that does not exist, so the status does
    // not tell which of them are there.
    for (const char* target : {"/../secret.txt",
                               "/..%2fsecret.txt",
                               "/%2e%2e/secret.txt",
                               "/%2e%2e%2fsecret.txt",
                               "/%252e%252e%252fsecret.txt",
                               "/..%5csecret.txt",
                               "/%5c..%5csecret.txt",
                               "/..\\secret.txt",
                               "//secret.txt",
                               "/sub/inner.png",
                               "/sub%2finner.png",
                               "/sub",
                               "/sub/",
                               "/",
                               "/images.json",
                               "/IMAGES.JSON",
                               "/images%2ejson",
                               "/.hidden.png",
                               "/%2ehidden.png",
                               "/link.png",
                               "/pic.png%00",
                               "/missing.png"}) {
        RawResponse res = Get(port, target);
        EXPECT_EQ(res.status, 404) << target;
        EXPECT_EQ(res.body.find("SECRET"), std::string::npos) << target;
        // The index contains the word "images", so finding it in a body would mean that the index
        // had been given out.
        EXPECT_EQ(res.body.find("images"), std::string::npos) << target;
        EXPECT_EQ(res.head.find("Access-Control-Allow-Origin"), std::string::npos) << target;
        EXPECT_EQ(res.head.find("Cache-Control"), std::string::npos) << target << ": an error is not to be kept";
    }
}

// A stored SVG opened as a page (a link in a note) must not run as a document of this origin; nor may
// any other reply, served or refused, be read as one.
TEST_F(ImageServerTest, EveryReplyForbidsScriptsAndSniffing) {
    Put("imgs/drawing.svg", R"(<svg xmlns="http://www.w3.org/2000/svg"><script>fetch("/x")</script></svg>)");
    const std::string p = std::to_string(port);
    // One row for each way a request can end here: served, not found, wrong method and wrong host.
    struct Case {
        std::string target, method, host;
        int status;
    } cases[] = {
        {"/drawing.svg", "GET", "localhost:" + p, 200},
        {"/missing.svg", "GET", "localhost:" + p, 404},
        {"/drawing.svg", "POST", "localhost:" + p, 405},
        {"/drawing.svg", "GET", "evil.example:" + p, 403},
    };
    for (const auto& c : cases) {
        RawResponse res = Get(port, c.target, c.method, c.host);
        res.head += "\r\n";  // every field line ends alike
        EXPECT_EQ(res.status, c.status) << c.target;
        // Matching from line break to line break compares the whole field, so a policy with
        // anything added or missing fails.
        EXPECT_NE(
            res.head.find("\r\nContent-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; sandbox\r\n"),
            std::string::npos)
            << c.target << " " << c.method << "\n"
            << res.head;
        EXPECT_NE(res.head.find("\r\nX-Content-Type-Options: nosniff\r\n"), std::string::npos)
            << c.target << " " << c.method;
    }
    // The type stays that of an image, so a picture embedded in a note can still be shown; it is
    // the policy that keeps its script from running.
    EXPECT_NE(Get(port, "/drawing.svg").head.find("Content-Type: image/svg+xml"), std::string::npos);
}

TEST_F(ImageServerTest, RefusesOtherHostsAndMethods) {
    const std::string p = std::to_string(port);
    // The Host has to be a known name together with this very port. A right name without its port
    // or with port 1, and the IPv6 loopback, are turned away like a foreign name.
    for (const std::string& host :
         std::vector<std::string>{"evil.example:" + p, "localhost", "127.0.0.1", "localhost:1", "[::1]:" + p}) {
        RawResponse res = Get(port, "/pic.png", "GET", host);
        EXPECT_EQ(res.status, 403) << host;
        EXPECT_EQ(res.head.find("Cache-Control"), std::string::npos) << host;
    }
    // HTTP/1.0 allows a request without Host, so this one reaches the host check instead of
    // failing as malformed.
    EXPECT_EQ(Send(port, "GET /pic.png HTTP/1.0\r\n\r\n").status, 403) << "no Host at all";
    for (const char* method : {"POST", "PUT", "DELETE", "OPTIONS", "PATCH"}) {
        RawResponse res = Get(port, "/pic.png", method);
        EXPECT_EQ(res.status, 405) << method;
        EXPECT_NE(res.head.find("Allow: GET, HEAD"), std::string::npos) << method;
        EXPECT_EQ(res.head.find("Cache-Control"), std::string::npos) << method;
    }
    // The refused PUT and DELETE must not have touched the file: it still has its 12 bytes.
    EXPECT_EQ(ReadText(Imgs("pic.png")).size(), 12u);
}

// The server serves the image folder of the workspace in use, on the same port, with the same rules.
TEST_F(ImageServerTest, FollowsTheWorkspaceInUse) {
    TempDir other;
    WriteText(other / "imgs/only-in-b.png", "B");
    WriteText(other / "imgs/pic.png", "other workspace");
    // Asked for once in the old workspace, so that a remembered miss would show up after the
    // switch.
    EXPECT_EQ(Get(port, "/only-in-b.png").status, 404) << "looked up before the change";
    ASSERT_TRUE(fm.SetWorkspace(other.Str()).Ok());
    // Links in documents name a port, so changing the workspace must not move the server to
    // another.
    EXPECT_EQ(server.Port(), port);
    RawResponse b = Get(port, "/only-in-b.png");
    EXPECT_EQ(b.status, 200);
    EXPECT_EQ(b.body, "B");
    EXPECT_NE(b.head.find("Cache-Control: public, max-age=3600"), std::string::npos);
    EXPECT_EQ(Get(port, "/pic.png").body, "other workspace");
    // Placed beside the new image folder, so the path rules are tried against the new workspace
    // too.
    WriteText(other / "secret.txt", "SECRET");
    EXPECT_EQ(Get(port, "/../secret.txt").status, 404);

    FakeShell shell;
    fm.Startup(&shell);
    // OpenFolder takes its folder from the dialog, so this reply is the choice made. It is the
    // second way to change the workspace, after SetWorkspace above.
    shell.reply = ws.Str();
    ASSERT_TRUE(fm.OpenFolder().Ok());
    EXPECT_EQ(Get(port, "/pic.png").body.size(), 12u) << "back to the first workspace";
    const std::string started = "[INFO] Image server started at http://127.0.0.1:" + std::to_string(port) + "\n";
    const std::string log = LogText();
    EXPECT_NE(log.find(started), std::string::npos);
    // The first and the last match lie at the same place, so the line occurs exactly once.
    EXPECT_EQ(log.find(started), log.rfind(started)) << "started once";
}

// A first start without a workspace: the server starts with the first workspace chosen.
TEST_F(FileManagerTest, TheFirstWorkspaceOfARunStartsTheImageServer) {
    fm.Startup(nullptr);
    // Port 0 means that nothing runs yet: Startup found no workspace to serve.
    EXPECT_EQ(server.Port(), 0);
    UseWorkspace();
    ASSERT_NE(server.Port(), 0);
    EXPECT_EQ(Get(server.Port(), "/a.png").status, 404) << "no image folder yet";
    // Added after the start, and expected to be found without a restart.
    Put("imgs/a.png", "A");
    EXPECT_EQ(Get(server.Port(), "/a.png").body, "A");
}

// Named pipes never hold a server thread: eight of them are refused at once, and a normal image
// still answers promptly afterwards.
TEST_F(ImageServerTest, NamedPipesAreRefusedWithoutBlocking) {
    std::vector<std::string> pipes;
    for (int i = 0; i < 8; ++i) {
        pipes.push_back(Imgs("pipe" + std::to_string(i) + ".png"));
        // A plain open of a pipe for reading waits until someone opens it for writing. Nobody does
        // here, so a server that opened it that way would hang.
        ASSERT_EQ(mkfifo(pipes.back().c_str(), 0644), 0);
    }
    std::vector<std::thread> requests;
    std::atomic<int> refused{0};
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 8; ++i) {
        requests.emplace_back([&, i] {
            httplib::Client client("127.0.0.1", port);
            // Longer than the three seconds allowed in all, so a single stalled request also fails
            // the time check below.
            client.set_read_timeout(5, 0);
            client.set_default_headers({{"Host", "localhost:" + std::to_string(port)}});
            auto res = client.Get("/pipe" + std::to_string(i) + ".png");
            if (res && res->status == 404) ++refused;
        });
    }
    for (auto& t : requests) t.join();
    EXPECT_EQ(refused, 8);
    EXPECT_EQ(Get(port, "/pic.png").status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    // Should a thread still wait in an open, a writer lets it go so the server can stop.
    for (const auto& p : pipes) {
        // With O_NONBLOCK, opening a pipe for writing fails at once when nobody is reading, so the
        // clean-up cannot hang by itself.
        int fd = open(p.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
    }
}

// A connection of the test's own, reading replies one by one by their length.
class Connection {
public:
    explicit Connection(int port, int receiveBuffer = 0) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        // A small buffer leaves room for little unread data, so the server's sending stalls early.
        // It is set before connecting, because the receive window is settled from then on.
        if (receiveBuffer > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~Connection() { close(fd_); }

    bool Write(const std::string& bytes) {
        return connected_ && write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    // The next reply; its body is read by Content-Length unless `headOnly`.
    RawResponse Next(bool headOnly = false) {
        RawResponse out;
        size_t split;
        // Bytes read beyond this reply stay in buffer_ for the next call, which is how replies
        // arriving together are taken apart in order. If the connection ends before a whole head
        // is there, the status stays 0.
        while ((split = buffer_.find("\r\n\r\n")) == std::string::npos)
            if (!Fill()) return out;
        out.head = buffer_.substr(0, split);
        buffer_.erase(0, split + 4);
        out.status = std::stoi(out.head.substr(9, 3));
        const size_t at = out.head.find("Content-Length: ");
        // The digits start 16 characters on, after "Content-Length: ". The reply to a HEAD
        // announces a length with no body behind it, so reading by it would swallow the next reply
        // or wait for bytes that never come.
        const size_t length = headOnly || at == std::string::npos ? 0 : std::stoul(out.head.substr(at + 16));
        // A connection that ends inside the body gives back the head with an empty body.
        while (buffer_.size() < length)
            if (!Fill()) return out;
        out.body = buffer_.substr(0, length);
        buffer_.erase(0, length);
        return out;
    }
    // Whether the server has closed the connection, with nothing more sent.
    bool ClosedByServer() { return buffer_.empty() && !Fill(); }

private:
    // Blocks until some bytes arrive. False covers an orderly close as well as a read error.
    bool Fill() {
        char block[65536];
        ssize_t n = read(fd_, block, sizeof block);
        if (n <= 0) return false;
        buffer_.append(block, static_cast<size_t>(n));
        return true;
    }

    int fd_ = -1;
    bool connected_ = false;
    std::string buffer_;
};

// Unlike Get, this leaves the connection open unless the fields say otherwise. Each line in fields
// must bring its own line break, as the blank line follows directly.
std::string Request(int port, const std::string& target, const std::string& fields = "",
                    const std::string& method = "GET") {
    return method + " " + target + " HTTP/1.1\r\nHost: localhost:" + std::to_string(port) + "\r\n" + fields + "\r\n";
}

// Linux keeps one entry for each thread of the process in this folder, so the threads of the test
// itself are counted too.
size_t ThreadCount() {
    return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

// A range that cannot be honoured as a single one, such as two at once, 5-2 or an unknown unit, is
// treated as if none had been asked for: status 200 and the whole file.
TEST_F(ImageServerTest, AnswersTheOneRangeAskedForAndIgnoresTheRest) {
    const std::string bytes("\x89PNG\r\n\x1a\nrest", 12);
    // The file has offsets 0 to 11. "-4" means the last four bytes, 8 to 11; "-40" asks for more
    // than there is and gives all twelve as a range; "10-99" is cut to 10-11. A start at 12 or a
    // suffix of 0 selects nothing and gives 416.
    struct Case {
        std::string fields;
        int status;
        std::string body, contentRange;
    } cases[] = {
        {"Range: bytes=8-\r\n", 206, "rest", "bytes 8-11/12"},
        {"Range: bytes=0-3\r\n", 206, bytes.substr(0, 4), "bytes 0-3/12"},
        {"Range: bytes=-4\r\n", 206, "rest", "bytes 8-11/12"},
        {"Range: bytes=-40\r\n", 206, bytes, "bytes 0-11/12"},
        {"Range: bytes=10-99\r\n", 206, "st", "bytes 10-11/12"},
        {"Range: bytes=12-\r\n", 416, "range not satisfiable\n", "bytes */12"},
        {"Range: bytes=-0\r\n", 416, "range not satisfiable\n", "bytes */12"},
        {"Range: bytes=0-1,4-5\r\n", 200, bytes, ""},
        {"Range: bytes=5-2\r\n", 200, bytes, ""},
        {"Range: lines=1-2\r\n", 200, bytes, ""},
        {"Range: bytes=8-\r\nIf-Range: \"x\"\r\n", 200, bytes, ""},
    };
    // All rows share one connection, so a reply with a wrong length would also spoil those after
    // it.
    Connection c(port);
    for (const auto& test : cases) {
        ASSERT_TRUE(c.Write(Request(port, "/pic.png", test.fields)));
        RawResponse res = c.Next();
        EXPECT_EQ(res.status, test.status) << test.fields;
        EXPECT_EQ(res.body, test.body) << test.fields;
        const size_t at = res.head.find("Content-Range: ");
        // The value starts 15 characters on, after "Content-Range: ", and ends at the line break.
        // Should it be the last field, the search gives npos and substr stops at the end of the
        // head.
        EXPECT_EQ(at == std::string::npos ? "" : res.head.substr(at + 15, res.head.find("\r\n", at) - at - 15),
                  test.contentRange)
            << test.fields;
        // Partial replies may be cached like whole ones; only the 416 may not.
        EXPECT_EQ(res.head.find("Cache-Control") != std::string::npos, test.status != 416) << test.fields;
    }
}

// Requests on one connection, sent one by one or all at once, are answered in order, and a HEAD's reply
// carries no body to be taken for the next reply's.
TEST_F(ImageServerTest, KeepsConnectionsForRequestsInTurn) {
    // Eight bytes, the length that the HEAD below has to announce.
    Put("imgs/b.gif", "GIF89a-b");
    Connection c(port);
    ASSERT_TRUE(c.Write(Request(port, "/pic.png")));
    EXPECT_EQ(c.Next().body.size(), 12u);
    // Four requests in one write. The HEAD goes first, so a body wrongly sent with it would be
    // taken for the start of the 404; the last request asks for the close that ends the test.
    ASSERT_TRUE(c.Write(Request(port, "/b.gif", "", "HEAD") + Request(port, "/missing.png") + Request(port, "/b.gif") +
                        Request(port, "/pic.png", "Connection: close\r\n")));
    RawResponse head = c.Next(true);
    EXPECT_EQ(head.status, 200);
    EXPECT_NE(head.head.find("Content-Length: 8"), std::string::npos);
    EXPECT_EQ(c.Next().status, 404);
    EXPECT_EQ(c.Next().body, "GIF89a-b");
    RawResponse last = c.Next();
    EXPECT_EQ(last.body.size(), 12u);
    EXPECT_NE(last.head.find("Connection: close"), std::string::npos);
    EXPECT_TRUE(c.ClosedByServer());
}

// A body is never read: the connection ends after the reply, so what follows cannot pass for a request
// of its own. A head that makes no sense is refused and ends the connection too.
TEST_F(ImageServerTest, EndsConnectionsItCannotReadOn) {
    // A complete request placed where a body would be. Were it answered, a second reply would
    // follow and ClosedByServer would be false.
    const std::string hidden = Request(port, "/pic.png");
    for (const std::string& request :
         {Request(port, "/pic.png", "Content-Length: " + std::to_string(hidden.size()) + "\r\n", "POST") + hidden,
          Request(port, "/pic.png", "Transfer-Encoding: chunked\r\n") + "0\r\n\r\n" + hidden,
          "NONSENSE\r\n\r\n" + hidden, "GET /pic.png HTTP/1.1\r\n" + std::string(20000, 'x') + "\r\n\r\n"}) {
        Connection c(port);
        ASSERT_TRUE(c.Write(request));
        RawResponse res = c.Next();
        // One list serves for all four requests, so it does not tie a status to any one of them.
        EXPECT_TRUE(res.status == 405 || res.status == 200 || res.status == 400 || res.status == 431) << res.head;
        EXPECT_NE(res.head.find("Connection: close"), std::string::npos) << res.head;
        EXPECT_TRUE(c.ClosedByServer()) << request.substr(0, 40);
    }
}

// A client that leaves in the middle of a large file costs the server nothing lasting: the process is
// not ended by the broken pipe and the next client is served.
TEST_F(ImageServerTest, AClientLeavingMidFileLeavesTheServerServing) {
    // 16 MiB is far more than the client's small buffer takes, so the server still has data to
    // send when the client goes.
    std::string large(16u << 20, 'x');
    Put("imgs/large.png", large);
    for (int i = 0; i < 4; ++i) {
        Connection c(port, 4096);
        ASSERT_TRUE(c.Write(Request(port, "/large.png")));
        // The request is a GET, but headOnly leaves its body unread.
        RawResponse res = c.Next(true);
        ASSERT_EQ(res.status, 200);
    }  // each closed unread, with most of the file still to send
    Connection next(port);
    ASSERT_TRUE(next.Write(Request(port, "/large.png", "Range: bytes=-3\r\n")));
    EXPECT_EQ(next.Next().body, "xxx");
}

// Idle connections, and ones stuck halfway through a request, hold no thread: the server answers others
// at once while hundreds are open.
TEST_F(ImageServerTest, IdleConnectionsHoldNoThreads) {
    // One request is served before counting, so threads that start only with the first use are
    // already included.
    Connection warm(port);
    ASSERT_TRUE(warm.Write(Request(port, "/pic.png")));
    ASSERT_EQ(warm.Next().status, 200);
    const size_t threads = ThreadCount();
    std::vector<std::unique_ptr<Connection>> idle;
    for (int i = 0; i < 300; ++i) {
        idle.push_back(std::make_unique<Connection>(port));
        // Every second connection stops in the middle of its Host value; idle[1] is the first of
        // these and is completed at the end.
        if (i % 2) ASSERT_TRUE(idle.back()->Write("GET /pic.png HTTP/1.1\r\nHost: loc"));
    }
    Connection c(port);
    ASSERT_TRUE(c.Write(Request(port, "/pic.png")));
    EXPECT_EQ(c.Next().body.size(), 12u);
    // 300 further connections must not have added a single thread.
    EXPECT_EQ(ThreadCount(), threads);
    // Turns "loc" into "localhost:" with the port and adds the blank line that ends the head.
    ASSERT_TRUE(idle[1]->Write("alhost:" + std::to_string(port) + "\r\n\r\n"));
    EXPECT_EQ(idle[1]->Next().status, 200) << "a request sent in pieces is answered once whole";
}

TEST_F(ImageServerTest, ASecondServerCannotShareThePort) {
    // Asks for the very port that the first server has held since SetUp, not for a free one.
    ImageServer second(port);
    Error e = second.Start(Imgs(), log);
    EXPECT_EQ(e.text, "port " + std::to_string(port) + " is busy: bind 127.0.0.1:" + std::to_string(port) +
                          ": address already in use");
}

// A listening socket on a free loopback port, closed on request.
class PortHolder {
public:
    // Binding to port 0 lets the system choose, and getsockname tells which port it took. No
    // connection is ever accepted: a listening socket is enough to keep the port busy.
    PortHolder() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(fd_, 1);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~PortHolder() { Release(); }
    // The descriptor is reset so that the destructor does not close the same number again, which
    // by then may belong to another open file.
    void Release() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

using BusyPortTest = FileManagerTest;

TEST_F(BusyPortTest, ABusyPortFailsOnceAndTheFailureIsRemembered) {
    PortHolder holder;
    ImageServer busy(holder.Port());
    FileManager service{log, busy};
    // The workspace goes straight into the settings, so it is Startup that finds it and tries to
    // start the server.
    ASSERT_TRUE(config::UpdatePenvaraConfig([&](config::PenvaraConfig& c) { c.lastWorkspace = ws.Str(); }).Ok());
    service.Startup(nullptr);
    const std::string expected = "port " + std::to_string(holder.Port()) +
                                 " is busy: bind 127.0.0.1:" + std::to_string(holder.Port()) +
                                 ": address already in use";
    // The failure is logged twice, once bare and once with the start-up's prefix.
    EXPECT_NE(LogText().find("[ERROR] " + expected + "\n"), std::string::npos);
    EXPECT_NE(LogText().find("[ERROR] Failed to start image server: " + expected + "\n"), std::string::npos);
    EXPECT_EQ(service.ImageServerProblem(), expected);

    holder.Release();  // the port is free now, but no second attempt is made
    EXPECT_EQ(service.StartImageServer().text, expected);
    // Port still gives the number that was asked for, although nothing is served on it.
    EXPECT_EQ(busy.Port(), holder.Port());
}

TEST_F(BusyPortTest, OverlappingStartsShareOneServer) {
    UseWorkspace();
    EXPECT_EQ(fm.ImageServerProblem(), "");
    std::vector<std::thread> starters;
    std::atomic<int> failures{0};
    // A call that finds the server started or starting has to succeed as well, so no failure may
    // be counted whichever thread comes first.
    for (int i = 0; i < 8; ++i) starters.emplace_back([&] { failures += fm.StartImageServer().Ok() ? 0 : 1; });
    for (auto& t : starters) t.join();
    EXPECT_EQ(failures, 0);
    Put("imgs/a.png", "A");
    EXPECT_EQ(Get(server.Port(), "/a.png").body, "A");
}

TEST_F(BusyPortTest, StartingNeedsAWorkspaceAndAnImageFolder) {
    // Asked before the settings below name a workspace.
    EXPECT_EQ(fm.StartImageServer().text, "workspace not set");
    Put("imgs");  // a file where the folder should be
    ASSERT_TRUE(config::UpdatePenvaraConfig([&](config::PenvaraConfig& c) { c.lastWorkspace = ws.Str(); }).Ok());
    fm.Startup(nullptr);
    const std::string failure = "failed to create imgs dir: mkdir " + Imgs() + ": not a directory";
    EXPECT_NE(LogText().find("[ERROR] Failed to start image server: " + failure + "\n"), std::string::npos);
    // An explicit start gives the same text as the one logged at start-up.
    EXPECT_EQ(fm.StartImageServer().text, failure);
    EXPECT_EQ(server.Port(), 0) << "nothing was started";
}

}  // namespace
}  // namespace penvara::testing
