// The recognition service's status, the state file and the request proxy, against real processes and
// the stand-in server run from its source.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "common/base64.hpp"
#include "platform/process.hpp"
#include "platform/socket_owner.hpp"
#include "python/python_manager.hpp"
#include "python/server_probes.hpp"
#include "python/standin.hpp"

namespace penvara {
namespace {

using testing::TempHome;

std::string StatePath(const TempHome& home) { return home / ".tolvex/p2t_state.json"; }

void WriteState(const TempHome& home, const std::string& json) { testing::WriteText(StatePath(home), json); }

// Builds the record by hand, so a test can pair any port with any process: StateOf(8080, 42) gives
// {"status":"Running","port":8080,"pid":42}. The status is inserted without escaping and must not
// contain quotes.
std::string StateOf(std::int64_t port, std::int64_t pid, const std::string& status = "Running") {
    return R"({"status":")" + status + R"(","port":)" + std::to_string(port) + R"(,"pid":)" + std::to_string(pid) + "}";
}

// Each half uses a new manager that started nothing itself, so whatever it reports must come from
// the state file. The process is the same live server both times; the recorded port alone makes
// the difference.
TEST(ServiceStatus, AdoptsARecordedServerOfOursOnlyWhileItListens) {
    TempHome home;
    Logger log;
    testing::StandinServer server;
    {
        PythonManager python(log);
        WriteState(home, StateOf(server.Port(), server.Pid()));
        auto status = python.GetP2TStatus();
        EXPECT_EQ(status.status, P2TRunState::Running);
        EXPECT_EQ(status.port, server.Port());
    }
    PythonManager python(log);
    // Starts the search just above the server's port to get one that nobody listens on, while the
    // recorded process id stays valid.
    auto nothing = FindAvailablePort(server.Port() + 1).value;
    WriteState(home, StateOf(nothing, server.Pid()));
    EXPECT_EQ(python.GetP2TStatus().status, P2TRunState::Stopped);
    // A record that does not hold up is deleted, so later calls do not meet it again.
    EXPECT_FALSE(std::filesystem::exists(StatePath(home)));
}

// A listener on loopback that never accepts: whatever connects to it stays in its queue.
class QuietListener {
public:
    // The port is left at zero in the address, so the kernel picks a free one and getsockname
    // reads back which. The non-blocking flag matters for Reached(), whose accept must return at
    // once when the queue is empty.
    QuietListener() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 8) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
            throw std::runtime_error("cannot listen");
        port_ = ntohs(addr.sin_port);
    }
    ~QuietListener() { close(fd_); }
    std::int64_t Port() const { return port_; }
    // Whether anything connected since the start.
    bool Reached() const {
        // The kernel completes connections up to the backlog without an accept, so even a brief
        // probe leaves an entry here. Each call takes one entry off the queue, so a true answer
        // uses up its evidence.
        int peer = accept(fd_, nullptr, nullptr);
        if (peer >= 0) close(peer);
        return peer >= 0;
    }

private:
    int fd_ = -1;
    std::int64_t port_ = 0;
};

// Another party's server on the recorded port (here: the test's own listener, which no recorded process
// holds) is neither adopted nor sent an image, nor even probed.
TEST(ServiceStatus, AServerTheRecordedProcessDoesNotHoldIsNeverContacted) {
    TempHome home;
    Logger log;
    QuietListener foreign;
    testing::StandinServer elsewhere;  // a recognition server of ours, on another port
    // The echo gives the constructor the first line it waits for; exec then turns the shell into
    // sleep under the same process id.
    testing::BackgroundProcess idle("sh", {"-c", "echo up; exec sleep 60"});
    // The cases are no process id, a live unrelated program, a genuine recognition server that
    // listens elsewhere, and a number above Linux's highest process id. None of them holds the
    // recorded port.
    for (std::int64_t pid :
         {std::int64_t{0}, std::int64_t{idle.Pid()}, std::int64_t{elsewhere.Pid()}, std::int64_t{999999999}}) {
        PythonManager python(log);
        WriteState(home, StateOf(foreign.Port(), pid));
        EXPECT_EQ(python.GetP2TStatus().status, P2TRunState::Stopped) << pid;
        // The status query may have deleted the record, as it does for a dead port, so it is
        // written again. Otherwise the proxy would be refused for lack of a record and the case
        // would prove nothing.
        WriteState(home, StateOf(foreign.Port(), pid));
        EXPECT_EQ(python.ProxyP2TRequest(EncodeBase64(testing::PngOfSize(100))).error.text, "P2T service not running")
            << pid;
        EXPECT_FALSE(foreign.Reached()) << pid;
    }
}

// Run as root, the test can give a server another user: recorded, listening and answering, it is still
// not ours.
TEST(ServiceStatus, AServerOfAnotherUserIsNotAdopted) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to start a process as another user";
    TempHome home;
    Logger log;
    // The process id spreads the starting port over 23000 to 42999, so test processes running side
    // by side rarely begin at the same one; id 45678 starts at 28678.
    auto port = FindAvailablePort(23000 + getpid() % 20000).value;
    // The program prints "up" after listen(), so having read that line means the port is open. If
    // setpriv failed, its message would come first instead, because the output streams are merged,
    // and the next assertion would stop the test.
    testing::BackgroundProcess other(
        "setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/python3", "-c",
                    "import socket; s = socket.socket(); s.bind(('127.0.0.1', " + std::to_string(port) +
                        ")); s.listen(); print('up', flush=True); "
                        "import time; time.sleep(60)"});
    ASSERT_EQ(other.FirstLine(), "up");
    ASSERT_TRUE(platform::PortHasListener(static_cast<int>(port)));
    PythonManager python(log);
    WriteState(home, StateOf(port, other.Pid()));
    EXPECT_EQ(python.GetP2TStatus().status, P2TRunState::Stopped);
}

// The requested port differs from the recorded one on purpose: the reply names the recorded
// server's port, which shows that it was taken over and no second server was started. After that,
// another start is refused, even for the very port in use, and the running state is kept.
TEST(ServiceStatus, AStartTakesOverTheRecordedServerOfOurs) {
    TempHome home;
    Logger log;
    testing::StandinServer server;
    PythonManager python(log);
    WriteState(home, StateOf(server.Port(), server.Pid()));
    auto started = python.StartP2T("3.13.7", server.Port() + 1);
    EXPECT_EQ(started.error.text, "");
    EXPECT_EQ(started.value.status, P2TRunState::Running);
    EXPECT_EQ(started.value.port, server.Port());
    auto again = python.StartP2T("3.13.7", server.Port());
    EXPECT_EQ(again.error.text, "p2t is already running or starting");
    EXPECT_EQ(python.GetP2TStatus().status, P2TRunState::Running);
}

// Process ids are reused, so a record may point at a program that has nothing to do with
// recognition. Stopping then clears the record without an error and leaves the process alive.
TEST(ServiceStop, AStaleProcessIdOfAnotherProgramIsLeftAlone) {
    TempHome home;
    Logger log;
    testing::BackgroundProcess other("sh", {"-c", "echo up; exec sleep 60"});
    WriteState(home, StateOf(1, other.Pid()));
    PythonManager python(log);
    EXPECT_EQ(python.StopP2T().text, "");
    EXPECT_TRUE(platform::ProcessExists(other.Pid()));
    EXPECT_FALSE(std::filesystem::exists(StatePath(home)));
    EXPECT_EQ(python.GetP2TStatus().status, P2TRunState::Stopped);
    EXPECT_EQ(python.GetP2TStatus().port, 0);
    EXPECT_EQ(python.StopP2T().text, "");  // nothing at all to stop
}

// The manager did not start this server and knows it from the record alone. Its end is seen
// through the port, polled for up to five seconds because the socket closes some time after the
// signal.
TEST(ServiceStop, ARecordedRecognitionServerIsEndedWithItsGroup) {
    TempHome home;
    Logger log;
    testing::StandinServer server;
    WriteState(home, StateOf(server.Port(), server.Pid()));
    PythonManager python(log);
    EXPECT_EQ(python.StopP2T().text, "");
    EXPECT_TRUE(testing::WaitFor([&] { return !IsPortListening(server.Port()); }, 5));
}

// The member order matters: the home exists before the logger and manager are built, and as
// members are destroyed in reverse, the manager goes before the logger it was given.
class Proxy : public ::testing::Test {
protected:
    void Adopt() { WriteState(home_, StateOf(server_.Port(), server_.Pid())); }
    // For replies the proxy delivers, including the server's own error replies. A body that is not
    // JSON makes the parser throw, which fails the test.
    nlohmann::json Send(const std::string& image) {
        auto reply = python_.ProxyP2TRequest(image);
        EXPECT_EQ(reply.error.text, "");
        return nlohmann::json::parse(reply.value);
    }

    TempHome home_;
    Logger log_;
    testing::StandinServer server_;
    PythonManager python_{log_};
};

// Sends the same image once as a data URL and once as wrapped lines; both must reach the server as
// the same form.
TEST_F(Proxy, SendsTheFivePartFormAsTheServerExpects) {
    Adopt();
    std::string png = testing::PngOfSize(3000);
    std::string encoded = EncodeBase64(png);
    std::string broken;  // 76 characters a line, as mail and some encoders write it
    // 3000 bytes encode to 4000 characters, which makes 52 full lines and a last one of 48, each
    // ending in CR LF that the decoder has to skip.
    for (size_t i = 0; i < encoded.size(); i += 76) broken += encoded.substr(i, 76) + "\r\n";

    auto fromDataUrl = Send("data:image/png;base64," + encoded);
    auto fromLines = Send(broken);
    for (const auto& reply : {fromDataUrl, fromLines}) {
        const auto& received = reply["received"];
        // JSON arrays compare element by element, so this checks the order of the parts as well as
        // their names.
        EXPECT_EQ(received["order"],
                  nlohmann::json({"image", "file_type", "resized_shape", "embed_sep", "isolated_sep"}));
        EXPECT_EQ(received["image_size"], png.size());
        EXPECT_EQ(received["image"]["filename"], "upload.png");
        EXPECT_EQ(received["image"]["content_type"], "application/octet-stream");
        EXPECT_EQ(received["fields"]["file_type"]["value"], "text_formula");
        EXPECT_EQ(received["fields"]["resized_shape"]["value"], "768");
        EXPECT_EQ(received["fields"]["embed_sep"]["value"], " $,$ ");
        EXPECT_EQ(received["fields"]["isolated_sep"]["value"], "\n$$\n,\n$$\n");
        // The text fields carry a disposition header and nothing else, so a content type added to
        // them would fail here.
        EXPECT_EQ(received["fields"]["file_type"]["headers"], nlohmann::json({"content-disposition"}));
        EXPECT_EQ(reply["results"], "Area $x^2 + y^2$ of\n$$\nE = mc^2\n$$\n");
    }
    // Equal sizes would not reveal swapped or altered bytes; the hashes show that both spellings
    // decoded to the same image.
    EXPECT_EQ(fromDataUrl["received"]["image_sha256"], fromLines["received"]["image_sha256"]);
}

// A failure reported by the server counts as a delivered reply, so its JSON arrives as the value
// with no error text. Bad base64, in contrast, is the proxy's own error. The position counts from
// after the data URL prefix: in AAAA!AAA the exclamation mark is at index 4.
TEST_F(Proxy, PassesAnErrorReplyOnAndRefusesBadBase64) {
    Adopt();
    auto failed = Send(EncodeBase64("FAIL500"));
    EXPECT_EQ(failed["detail"], "recognition failed");
    auto bad = python_.ProxyP2TRequest("data:image/png;base64,AAAA!AAA");
    EXPECT_EQ(bad.error.text, "illegal base64 data at input byte 4");
}

TEST_F(Proxy, MakesNoConnectionWhileTheServiceIsStopped) {
    // A start under way records its port but is not running: nothing may be sent there.
    WriteState(home_, StateOf(server_.Port(), server_.Pid(), "Preparing"));
    auto reply = python_.ProxyP2TRequest(EncodeBase64(testing::PngOfSize(100)));
    EXPECT_EQ(reply.error.text, "P2T service not running");
    // The process and port in the record are those of a live server, so the recorded status alone
    // keeps it from being reported as running.
    EXPECT_EQ(python_.GetP2TStatus().status, P2TRunState::Stopped);
}

}  // namespace
}  // namespace penvara
