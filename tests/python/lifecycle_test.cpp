// The recognition service's start against real processes: a private environment made with venv in a
// temporary cache folder, the stand-in installed by pip from a local index, and the stand-in's
// misbehaviours. One program, one home: the environment is made once and shared by the tests in order.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <thread>

#include "common/base64.hpp"
#include "platform/process.hpp"
#include "python/python_manager.hpp"
#include "python/server_probes.hpp"
#include "python/standin.hpp"

namespace penvara {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kVersion = "3.13.7";

struct Shared {
    testing::TempHome home;
    std::unique_ptr<testing::StandinIndex> index;
};
Shared* shared = nullptr;

class Environment : public ::testing::Environment {
public:
    void SetUp() override {
        shared = new Shared;
        unsetenv("XDG_CACHE_HOME");
        setenv("PIP_DISABLE_PIP_VERSION_CHECK", "1", 1);
        setenv("PIP_NO_INPUT", "1", 1);
        shared->index = std::make_unique<testing::StandinIndex>();
        setenv("PENVARA_PACKAGE_INDEX", shared->index->Url().c_str(), 1);
    }
    void TearDown() override { delete shared; }
};
const auto* registered = ::testing::AddGlobalTestEnvironment(new Environment);

std::string LogText() {
    std::string text;
    for (const auto& entry : fs::directory_iterator(shared->home / ".tolvex/logs"))
        text += testing::ReadText(entry.path());
    return text;
}

std::optional<nlohmann::json> State() {
    auto path = shared->home / ".tolvex/p2t_state.json";
    if (!fs::exists(path)) return std::nullopt;
    return nlohmann::json::parse(testing::ReadText(path));
}

// A different free port for every start, so no test sees a port an earlier one left in use.
std::int64_t FreePort() {
    static std::int64_t next = 21000 + getpid() % 20000;
    next = FindAvailablePort(next + 1).value;
    return next;
}

// The stand-in's behaviour for the starts of one test.
struct StandinMode {
    explicit StandinMode(const std::string& mode) { setenv("PIX2TEXT_STANDIN", mode.c_str(), 1); }
    ~StandinMode() { unsetenv("PIX2TEXT_STANDIN"); }
};

class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override { log_.Startup(nullptr); }
    void TearDown() override { python_->StopP2T(); }

    Logger log_;
    std::unique_ptr<PythonManager> python_ = std::make_unique<PythonManager>(log_);
};

TEST_F(Lifecycle, FirstStartMakesTheEnvironmentInstallsTheServerAndRunsIt) {
    if (!platform::RunCaptured("python3", {"-c", "import ensurepip, venv"}).Ok())
        GTEST_SKIP() << "python3 has no venv module here: install the Debian package python3-venv";
    EXPECT_FALSE(python_->CheckVersion(kVersion));
    auto port = FreePort();
    auto started = python_->StartP2T(kVersion, port);
    ASSERT_EQ(started.error.text, "") << LogText();
    EXPECT_EQ(started.value.status, P2TRunState::Running);
    EXPECT_EQ(started.value.port, port);
    EXPECT_TRUE(python_->CheckVersion(kVersion));
    EXPECT_TRUE(fs::exists(shared->home / ".cache/Programs/Python/Python313/bin/p2t"));
    auto log = LogText();
    EXPECT_NE(log.find("[INFO] Installing Python 3.13.7..."), std::string::npos);
    EXPECT_NE(log.find("[INFO] Installing pix2text..."), std::string::npos);
    EXPECT_NE(log.find("[INFO] P2T started on port " + std::to_string(port)), std::string::npos);
    EXPECT_NE(log.find("[P2T] "), std::string::npos);
    auto state = State();
    ASSERT_TRUE(state);
    EXPECT_EQ((*state)["status"], "Running");
    pid_t pid = (*state)["pid"].get<pid_t>();
    EXPECT_GT(pid, 0);

    auto reply = python_->ProxyP2TRequest("data:image/png;base64," + EncodeBase64(testing::PngOfSize(500)));
    ASSERT_EQ(reply.error.text, "");
    EXPECT_EQ(nlohmann::json::parse(reply.value)["results"], "Area $x^2 + y^2$ of\n$$\nE = mc^2\n$$\n");

    // Ended from outside: the exit watcher forgets it.
    kill(-pid, SIGKILL);
    EXPECT_TRUE(testing::WaitFor([&] { return python_->GetP2TStatus().status == P2TRunState::Stopped; }, 10));
    EXPECT_EQ(python_->GetP2TStatus().port, 0);
    EXPECT_FALSE(State());
}

// The port is found busy from the kernel's tables: whatever listens there is not even connected to.
TEST_F(Lifecycle, ABusyPortMovesTheServerToTheNextFreeOne) {
    auto port = FreePort();
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    listen(fd, 4);
    auto started = python_->StartP2T(kVersion, port);
    const int reached = accept(fd, nullptr, nullptr);
    EXPECT_LT(reached, 0) << "something connected to the busy port";
    if (reached >= 0) close(reached);
    close(fd);
    ASSERT_EQ(started.error.text, "");
    EXPECT_EQ(started.value.status, P2TRunState::Running);
    EXPECT_GT(started.value.port, port);
    pid_t pid = (*State())["pid"].get<pid_t>();
    EXPECT_EQ(python_->StopP2T().text, "");
    EXPECT_FALSE(State());
    EXPECT_TRUE(testing::WaitFor([&] { return !platform::ProcessExists(pid); }, 5));
}

// A server that answers like ours on the port asked for, but that no record names ours, is not taken
// over: a start runs its own elsewhere.
TEST_F(Lifecycle, AnUnrecordedServerOnThePortIsNotTakenOver) {
    testing::StandinServer other;
    auto started = python_->StartP2T(kVersion, other.Port());
    ASSERT_EQ(started.error.text, "") << LogText();
    EXPECT_EQ(started.value.status, P2TRunState::Running);
    EXPECT_NE(started.value.port, other.Port());
    EXPECT_NE((*State())["pid"].get<pid_t>(), other.Pid());
}

TEST_F(Lifecycle, AMissingModuleIsInstalledAndTheServerStartedAgain) {
    StandinMode mode("missing:fakemod");
    auto started = python_->StartP2T(kVersion, FreePort());
    ASSERT_EQ(started.error.text, "") << LogText();
    EXPECT_EQ(started.value.status, P2TRunState::Running);
    EXPECT_TRUE(python_->IsPackageInstalled(kVersion, "fakemod"));
    EXPECT_NE(LogText().find("[WARNING] [P2T] ModuleNotFoundError: No module named 'fakemod'"), std::string::npos);
}

TEST_F(Lifecycle, AStartThatCannotSucceedEndsStopped) {
    struct Case {
        std::string mode;
        std::vector<std::string> errors;  // either, depending on which the start sees first
    } cases[] = {
        {"missing:ghostmod", {"unresolved: ghostmod", "识别服务退出: ModuleNotFoundError: No module named 'ghostmod'"}},
        {"exit:0", {"识别服务退出: p2t exited unexpectedly"}},
        {"exit:1", {"识别服务退出: exit status 1"}},
    };
    for (const auto& c : cases) {
        StandinMode mode(c.mode);
        auto started = python_->StartP2T(kVersion, FreePort());
        EXPECT_NE(std::find(c.errors.begin(), c.errors.end(), started.error.text), c.errors.end())
            << c.mode << ": " << started.error.text;
        EXPECT_EQ(started.value.status, P2TRunState::Stopped) << c.mode;
        EXPECT_EQ(started.value.port, 0) << c.mode;
        EXPECT_FALSE(State()) << c.mode;
    }
}

TEST_F(Lifecycle, ASilentServerCountsAsRunningWhenTheWindowEnds) {
    StandinMode mode("silent");
    python_ = std::make_unique<PythonManager>(log_, StartTimings{200ms, 3s});
    auto port = FreePort();
    size_t logged = LogText().size();
    auto started = python_->StartP2T(kVersion, port);
    ASSERT_EQ(started.error.text, "");
    EXPECT_EQ(started.value.status, P2TRunState::Running);
    pid_t pid = (*State())["pid"].get<pid_t>();
    EXPECT_GT(pid, 0);
    EXPECT_EQ(LogText().find("P2T started on port", logged), std::string::npos);
    EXPECT_EQ(python_->StopP2T().text, "");
    EXPECT_TRUE(testing::WaitFor([&] { return !platform::ProcessExists(pid); }, 5));
}

TEST_F(Lifecycle, AnOldServersExitDoesNotResetANewerStart) {
    ASSERT_EQ(python_->StartP2T(kVersion, FreePort()).error.text, "");
    EXPECT_EQ(python_->StopP2T().text, "");
    auto again = python_->StartP2T(kVersion, FreePort());
    ASSERT_EQ(again.error.text, "");
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(python_->GetP2TStatus().status, P2TRunState::Running);
    EXPECT_TRUE(State());
}

TEST_F(Lifecycle, ShutdownStopsTheServer) {
    ASSERT_EQ(python_->StartP2T(kVersion, FreePort()).error.text, "");
    pid_t pid = (*State())["pid"].get<pid_t>();
    python_->Shutdown(nullptr);
    EXPECT_FALSE(State());
    EXPECT_TRUE(testing::WaitFor([&] { return !platform::ProcessExists(pid); }, 5));
}

// A start whose installation fails says which step failed: an index that cannot be reached by its address,
// any other failure of pip by pip's last line. The environment is this test's own, without the server.
TEST(StartFailure, NamesTheUnreachableIndexOrPipsLastLine) {
    testing::TempHome home;
    Logger log;
    log.Startup(nullptr);
    PythonManager python(log);
    struct Case {
        std::string index;
        std::string error;
    } cases[] = {
        {"http://127.0.0.1:9/simple", "无法连接软件包索引 http://127.0.0.1:9/simple"},
        {shared->index->Url() + "/none", "安装 pix2text 失败: ERROR: No matching distribution found for pix2text"},
    };
    for (const auto& c : cases) {
        setenv("PENVARA_PACKAGE_INDEX", c.index.c_str(), 1);
        auto started = python.StartP2T(kVersion, FreePort());
        EXPECT_EQ(started.error.text, c.error);
        EXPECT_EQ(started.value.status, P2TRunState::Stopped);
    }
    setenv("PENVARA_PACKAGE_INDEX", shared->index->Url().c_str(), 1);
}

}  // namespace
}  // namespace penvara
