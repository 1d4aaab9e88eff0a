#include <openssl/evp.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <httplib.h>
#include <map>
#include <thread>

#include "app/update_prompt.hpp"
#include "app/version.hpp"
#include "common/hex.hpp"
#include "platform/delayed_task.hpp"
#include "support/fake_shell.hpp"
#include "support/temp_home.hpp"
#include "system/system.hpp"

namespace penvara {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FakeShell;
using testing::ReadText;
using testing::TempDir;
using testing::TempHome;

// A throwaway Ed25519 key pair that signs the feed's installers.
class SigningKey {
public:
    SigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}
    ~SigningKey() { EVP_PKEY_free(key_); }

    std::string PublicHex() const {
        unsigned char raw[32];
        size_t len = sizeof raw;
        EVP_PKEY_get_raw_public_key(key_, raw, &len);
        return HexLower(raw, len);
    }
    std::string Sign(const std::string& message) const {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_);
        std::string signature(64, '\0');
        size_t len = signature.size();
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &len,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size());
        EVP_MD_CTX_free(ctx);
        return signature;
    }

private:
    EVP_PKEY* key_;
};

// The update feed on loopback: each path answers with its set body, anything else with a 404 page.
class Feed {
public:
    Feed() {
        server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mu_);
            ++hits_[req.path];
            auto file = files_.find(req.path);
            if (file == files_.end()) {
                res.status = 404;
                res.set_content("<html><body>404 Not Found</body></html>", "text/html");
            } else {
                res.set_content(file->second, "application/octet-stream");
            }
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~Feed() {
        server_.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void Serve(const std::string& path, const std::string& body) {
        std::lock_guard lock(mu_);
        files_[path] = body;
    }
    void Remove(const std::string& path) {
        std::lock_guard lock(mu_);
        files_.erase(path);
    }
    int Hits(const std::string& path) {
        std::lock_guard lock(mu_);
        return hits_[path];
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mu_;
    std::map<std::string, std::string> files_;
    std::map<std::string, int> hits_;
};

class UpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedUrl_ = updateFeedUrl;
        savedKey_ = updatePublicKey;
        savedVersion_ = currentVersion;
        savedTmp_ = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        updateFeedUrl = feed.url();
        updatePublicKey = key.PublicHex();
        currentVersion = "0.2.0";
        setenv("TMPDIR", tmp.str().c_str(), 1);
        system.Startup(&shell);
    }
    void TearDown() override {
        updateFeedUrl = savedUrl_;
        updatePublicKey = savedKey_;
        currentVersion = savedVersion_;
        savedTmp_.empty() ? unsetenv("TMPDIR") : setenv("TMPDIR", savedTmp_.c_str(), 1);
    }

    // A test installer that records the arguments it was started with.
    std::string RecordingInstaller() const {
        return "#!/bin/sh\necho \"$@\" > '" + (home / "installer-ran") + "'\n";
    }
    void ServeInstaller(const std::string& body, const std::string& signature) {
        feed.Serve("/penvara-amd64-installer.run", body);
        feed.Serve("/penvara-amd64-installer.run.sig", signature);
    }
    std::vector<fs::path> InstallerCopies() const {
        std::vector<fs::path> copies;
        for (const auto& e : fs::directory_iterator(tmp.path()))
            if (e.path().filename().string().rfind("penvara-update-", 0) == 0) copies.push_back(e.path());
        return copies;
    }

    TempHome home;
    TempDir tmp;
    Feed feed;
    SigningKey key;
    FakeShell shell;
    Logger log;
    System system{log};

private:
    std::string savedUrl_, savedKey_, savedVersion_, savedTmp_;
};

TEST_F(UpdateTest, CheckUpdateComparesTheFeedsVersionTextAndRefusesWhatIsNotOne) {
    struct Case {
        const char* body;  // nullptr: the feed has no version file and answers with its 404 page
        bool ok;
        const char* result;
    } cases[] = {
        {"0.2.0\n", true, ""},
        {"  0.2.0\r\n", true, ""},
        {"0.1.9", true, "0.1.9"},
        {"0.3.0-beta\n", true, "0.3.0-beta"},
        {nullptr, false, ""},
        {"0.3.0\x1b[31m", false, ""},
        {"<html><body>a page far longer than any version text could ever be</body></html>", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body ? c.body : "(404)");
        c.body ? feed.Serve("/version.txt", c.body) : feed.Remove("/version.txt");
        auto remote = system.CheckUpdate();
        EXPECT_EQ(remote.ok(), c.ok) << remote.error.text;
        if (c.ok) EXPECT_EQ(remote.value, c.result);
    }
    feed.Remove("/version.txt");
    EXPECT_NE(system.CheckUpdate().error.text.find("returned error: 404"), std::string::npos);
}

TEST_F(UpdateTest, OnlyAnotherVersionAsksAndNoDoesNothingMore) {
    shell.messageReply = "No";
    feed.Serve("/version.txt", "0.2.0\n");
    checkUpdateAndPrompt(&shell, system, log);
    EXPECT_TRUE(shell.messages().empty());

    feed.Remove("/version.txt");
    checkUpdateAndPrompt(&shell, system, log);
    EXPECT_TRUE(shell.messages().empty());

    feed.Serve("/version.txt", "0.1.0\n");
    checkUpdateAndPrompt(&shell, system, log);
    auto asked = shell.messages();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, shell::MessageKind::Question);
    EXPECT_EQ(asked[0].title, "发现新版本");
    EXPECT_EQ(asked[0].message, "发现新版本 0.1.0，是否立即更新？");
    EXPECT_EQ(asked[0].buttons, (std::vector<std::string>{"Yes", "No"}));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(feed.Hits("/penvara-amd64-installer.run"), 0);
    EXPECT_EQ(shell.quits(), 0);
}

TEST_F(UpdateTest, AVerifiedInstallerIsStartedSilentlyByTheDelayScriptAndTheProgramQuits) {
    const std::string installer = RecordingInstaller();
    ServeInstaller(installer, key.Sign(installer));
    ASSERT_TRUE(system.PerformUpdate().ok());
    EXPECT_EQ(shell.quits(), 1);

    auto copies = InstallerCopies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].extension(), ".run");
    EXPECT_EQ(ReadText(copies[0]), installer);
    struct stat st {};
    ASSERT_EQ(stat(copies[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The script waits three seconds, starts the installer with /S and removes itself.
    const std::string ran = home / "installer-ran";
    for (int i = 0; i < 100 && !fs::exists(ran); ++i) std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(fs::exists(ran));
    EXPECT_EQ(ReadText(ran), "/S\n");
    for (int i = 0; i < 20 && fs::exists(tmp / "run_penvara_installer.sh"); ++i) std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(fs::exists(tmp / "run_penvara_installer.sh"));
}

TEST_F(UpdateTest, AnInstallerWithoutAGoodSignatureIsDeletedAndTheUserToldWhy) {
    const std::string installer = RecordingInstaller();
    SigningKey stranger;
    struct Case {
        const char* name;
        std::string signature;  // empty: none on the feed
        const char* reason;
    } cases[] = {
        {"another key", stranger.Sign(installer), "the signature does not match the installer"},
        {"other bytes", key.Sign(installer + "#"), "the signature does not match the installer"},
        {"missing", "", "the installer's signature could not be fetched"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServeInstaller(installer, c.signature);
        if (c.signature.empty()) feed.Remove("/penvara-amd64-installer.run.sig");
        Error e = system.PerformUpdate();
        EXPECT_NE(e.text.find(c.reason), std::string::npos) << e.text;
        EXPECT_TRUE(InstallerCopies().empty());
        EXPECT_FALSE(fs::exists(tmp / "run_penvara_installer.sh"));
    }
    EXPECT_EQ(shell.quits(), 0);

    // Through the question: "Yes", then the error dialog with the reason.
    shell.messageReply = "Yes";
    feed.Serve("/version.txt", "0.3.0");
    checkUpdateAndPrompt(&shell, system, log);
    for (int i = 0; i < 50 && shell.messages().size() < 2; ++i) std::this_thread::sleep_for(100ms);
    auto shown = shell.messages();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].kind, shell::MessageKind::Error);
    EXPECT_EQ(shown[1].title, "更新失败");
    EXPECT_EQ(shown[1].message.rfind("更新失败: installer signature check failed: ", 0), 0u) << shown[1].message;
    EXPECT_FALSE(fs::exists(home / "installer-ran"));
}

TEST_F(UpdateTest, AFailedDownloadLeavesNothingBehind) {
    Error e = system.PerformUpdate();  // the feed has no installer
    EXPECT_NE(e.text.find("returned error: 404"), std::string::npos) << e.text;
    EXPECT_TRUE(InstallerCopies().empty());
}

TEST_F(UpdateTest, ALinkPlantedAtTheDelayScriptsNameIsReplacedNotWrittenThrough) {
    const std::string installer = RecordingInstaller();
    ServeInstaller(installer, key.Sign(installer));
    const std::string victim = home / "victim";
    testing::WriteText(victim, "keep");
    fs::create_symlink(victim, tmp / "run_penvara_installer.sh");
    ASSERT_TRUE(system.PerformUpdate().ok());
    EXPECT_EQ(ReadText(victim), "keep");
}

TEST(DelayedTaskTest, ATaskCancelledBeforeItsDelayNeverRuns) {
    std::atomic<int> runs{0};
    {
        platform::DelayedTask cancelled;
        cancelled.Start(200ms, [&] { ++runs; });
        cancelled.Cancel();
        platform::DelayedTask due;
        due.Start(10ms, [&] { runs += 10; });
        std::this_thread::sleep_for(400ms);
    }
    EXPECT_EQ(runs.load(), 10);
}

}  // namespace
}  // namespace penvara
