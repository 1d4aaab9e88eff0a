/*
 * Drives the update path end to end: a loopback feed serves a version text, a manifest, its
 * signature and an installer, and the system service, pointed at that feed by replaced build
 * settings, decides whether to offer, fetch and run it. A throwaway key signs the manifests, so a
 * test can serve both accepted and refused ones. The installer is a shell script that leaves a
 * record in the temporary home; tests poll for it because it runs after the update call has
 * returned. The last test covers the delayed task alone, without the feed.
 */
#include <openssl/evp.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <gtest/gtest.h>
#include <httplib.h>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/update_prompt.hpp"
#include "build_info/build_config.hpp"
#include "common/hex.hpp"
#include "platform/delayed_task.hpp"
#include "platform/planted_names.hpp"
#include "platform/sha256.hpp"
#include "support/fake_shell.hpp"
#include "support/temp_home.hpp"
#include "system/system.hpp"

namespace penvara {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FakeShell;
using testing::Plant;
using testing::PlantInSharedFolder;
using testing::PlantName;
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
        // Ed25519 hashes inside the signature scheme, so the digest type must be null and the
        // message goes in with one call. The result is 64 raw bytes, not text.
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

// The update feed on loopback: each path answers with its set reply, anything else with a 404 page. A reply
// may come in chunks without a declared length, or stop after its first bytes until the feed closes.
class Feed {
public:
    enum class Mode { Whole, Chunked, Stalled };

    Feed() {
        // Runs on the server's threads while the test changes the replies, hence the lock. A
        // request is counted before the lookup, so misses count too.
        server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mu_);
            ++hits_[req.path];
            auto file = files_.find(req.path);
            if (file == files_.end()) {
                res.status = 404;
                res.set_content("<html><body>404 Not Found</body></html>", "text/html");
                return;
            }
            // A copy: the provider below runs after this handler has returned and the lock is
            // gone, when the entry may have been replaced.
            auto [body, mode] = file->second;
            if (mode == Mode::Whole) return res.set_content(body, "application/octet-stream");
            res.set_chunked_content_provider(
                "application/octet-stream", [this, body, mode](size_t, httplib::DataSink& sink) {
                    if (mode == Mode::Chunked) {
                        for (size_t at = 0; at < body.size(); at += 4096)
                            sink.write(body.data() + at, std::min<size_t>(4096, body.size() - at));
                        sink.done();
                        return true;
                    }
                    // At most two bytes go out; then the thread sleeps until the destructor sets
                    // stopping_. Returning false drops the connection with the reply unfinished.
                    sink.write(body.data(), std::min<size_t>(body.size(), 2));
                    std::unique_lock wait(stopMu_);
                    stopped_.wait(wait, [this] { return stopping_; });
                    return false;
                });
        });
        // Binding first makes the port known before the thread starts, so Url is right as soon as
        // the constructor returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    // The order matters: stalled replies are released first, since a thread still asleep in one
    // would keep the server from finishing and join would hang.
    ~Feed() {
        {
            std::lock_guard lock(stopMu_);
            stopping_ = true;
        }
        stopped_.notify_all();
        server_.stop();
        thread_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void Serve(const std::string& path, const std::string& body, Mode mode = Mode::Whole) {
        std::lock_guard lock(mu_);
        files_[path] = {body, mode};
    }
    void Remove(const std::string& path) {
        std::lock_guard lock(mu_);
        files_.erase(path);
    }
    // Counts add up over the whole test, so a caller that wants one step compares before and
    // after; a path not asked for gives 0.
    int Hits(const std::string& path) {
        std::lock_guard lock(mu_);
        return hits_[path];
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mu_;
    std::map<std::string, std::pair<std::string, Mode>> files_;
    std::map<std::string, int> hits_;
    std::mutex stopMu_;
    std::condition_variable stopped_;
    bool stopping_ = false;
};

constexpr std::int64_t kInstallerCap = 64 * 1024;

// Gives each test its own feed, key and service, and swaps the build settings, which the whole
// process shares, for the test's own. SetUp saves them and TearDown puts them back, so a further
// setting must be added to both. Version 0.2.0 is the fixed point that the cases compare with.
class UpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedUrl_ = updateFeedUrl;
        savedKey_ = updatePublicKey;
        savedVersion_ = currentVersion;
        savedTmp_ = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        updateFeedUrl = feed.Url();
        updatePublicKey = key.PublicHex();
        currentVersion = "0.2.0";
        setenv("TMPDIR", tmp.Str().c_str(), 1);
        system.Startup(&shell);
    }
    void TearDown() override {
        updateFeedUrl = savedUrl_;
        updatePublicKey = savedKey_;
        currentVersion = savedVersion_;
        savedTmp_.empty() ? unsetenv("TMPDIR") : setenv("TMPDIR", savedTmp_.c_str(), 1);
    }

    // A test installer that records its arguments and the permission bits of itself and its folder.
    std::string RecordingInstaller() const {
        return "#!/bin/sh\necho \"$@\" $(stat -c %a \"$0\" \"${0%/*}\") > '" + Ran() + "'\n";
    }
    // In the home and not in tmp, so the record outlasts the installer's folder and is no
    // leftover.
    std::string Ran() const { return home / "installer-ran"; }
    // The digest is taken from the bytes passed here, so a text other than the served installer
    // gives a well-formed manifest that does not match.
    static std::string Manifest(const std::string& version, const std::string& installer) {
        platform::Sha256 digest;
        digest.Update(installer);
        return nlohmann::json{{"version", version}, {"sha256", digest.HexDigest()}}.dump();
    }
    // The installer and a manifest for it signed with the feed's key.
    void Publish(const std::string& installer, const std::string& version = "0.3.0") {
        const std::string manifest = Manifest(version, installer);
        feed.Serve("/manifest.json", manifest);
        feed.Serve("/manifest.json.sig", key.Sign(manifest));
        feed.Serve("/penvara-amd64-installer.run", installer);
    }
    // What this program left in the temporary folder.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(tmp.Path()))
            if (e.path().filename().string().rfind("penvara-", 0) == 0) names.push_back(e.path().filename());
        return names;
    }
    // The delay script waits three seconds, runs the installer, then removes it with its folder.
    void ExpectInstallerRanAndWasRemoved() {
        // Up to 100 rounds of 100 ms, about 10 seconds, for both the record and the clean-up,
        // which comes after it.
        for (int i = 0; i < 100 && (!fs::exists(Ran()) || !Leftovers().empty()); ++i)
            std::this_thread::sleep_for(100ms);
        ASSERT_TRUE(fs::exists(Ran()));
        EXPECT_EQ(ReadText(Ran()), "/S 700 700\n");
        EXPECT_TRUE(Leftovers().empty());
    }

    // The order matters: both folders are made before SetUp changes TMPDIR, and system comes last
    // so that it is destroyed before what it was given.
    TempHome home;
    TempDir tmp;
    Feed feed;
    SigningKey key;
    FakeShell shell;
    Logger log;
    FileManager files{log};
    // A one second stall limit keeps the stalled cases far below the 20 seconds that they allow.
    System system{log, files, {.installerBytes = kInstallerCap, .stall = 1s}};

private:
    std::string savedUrl_, savedKey_, savedVersion_, savedTmp_;
};

TEST_F(UpdateTest, CheckUpdateOffersOnlyALaterVersionAndRefusesWhatIsNotOne) {
    // The order is that of semantic versioning: the pre-release 0.2.0-rc.1 comes before 0.2.0,
    // build data does not count, and 0.10.0 is later than 0.2.0 because parts compare as numbers.
    // Text such as 0.3, with a part missing, or 0.03.0, with a leading zero, is no version and
    // fails the call, while an older version succeeds and offers nothing.
    struct Case {
        const char* body;  // nullptr: the feed has no version file and answers with its 404 page
        bool ok;
        const char* result;
    } cases[] = {
        {"0.2.0\n", true, ""},
        {"  0.2.0\r\n", true, ""},
        {"0.1.9", true, ""},
        {"0.0.1", true, ""},
        {"0.2.0-rc.1", true, ""},
        {"0.2.0+build.7", true, ""},
        {"0.3.0-beta\n", true, "0.3.0-beta"},
        {"0.10.0", true, "0.10.0"},
        {"1.0.0+build.7", true, "1.0.0+build.7"},
        {nullptr, false, ""},
        {"latest", false, ""},
        {"0.3", false, ""},
        {"0.03.0", false, ""},
        {"0.3.0\x1b[31m", false, ""},
        {"<html><body>a page far longer than any version text could ever be</body></html>", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body ? c.body : "(404)");
        c.body ? feed.Serve("/version.txt", c.body) : feed.Remove("/version.txt");
        auto remote = system.CheckUpdate();
        EXPECT_EQ(remote.Ok(), c.ok) << remote.error.text;
        if (c.ok) {
            EXPECT_EQ(remote.value, c.result);
        }
    }
    feed.Remove("/version.txt");
    EXPECT_NE(system.CheckUpdate().error.text.find("returned error: 404"), std::string::npos);
}

TEST_F(UpdateTest, AnOversizedOrStalledVersionTextFailsSoon) {
    // 8 MiB against a limit of 256 bytes. The whole reply declares its length; the chunked one
    // does not, so there the limit has to hold while bytes arrive.
    const std::string huge(8 << 20, '9');
    for (auto mode : {Feed::Mode::Whole, Feed::Mode::Chunked}) {
        feed.Serve("/version.txt", huge, mode);
        EXPECT_EQ(system.CheckUpdate().error.text, "the reply is larger than 256 bytes");
    }
    feed.Serve("/version.txt", "0.3.0", Feed::Mode::Stalled);
    // Only "0." arrives before the silence. The stall limit of 1 second ends the wait, and 20
    // seconds leave room for a slow machine.
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(system.CheckUpdate().Ok());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
}

TEST_F(UpdateTest, OnlyALaterVersionAsksAndNoDoesNothingMore) {
    shell.messageReply = "No";
    for (const char* notOffered : {"0.2.0\n", "0.1.0\n", static_cast<const char*>(nullptr)}) {
        notOffered ? feed.Serve("/version.txt", notOffered) : feed.Remove("/version.txt");
        CheckUpdateAndPrompt(&shell, system, log);
        EXPECT_TRUE(shell.Messages().empty()) << (notOffered ? notOffered : "(404)");
    }

    feed.Serve("/version.txt", "0.3.0\n");
    CheckUpdateAndPrompt(&shell, system, log);
    auto asked = shell.Messages();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, shell::MessageKind::Question);
    EXPECT_EQ(asked[0].title, "发现新版本");
    EXPECT_EQ(asked[0].message, "发现新版本 0.3.0，是否立即更新？");
    EXPECT_EQ(asked[0].buttons, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_EQ(feed.Hits("/manifest.json") + feed.Hits("/penvara-amd64-installer.run"), 0);
    EXPECT_EQ(shell.Quits(), 0);
}

TEST_F(UpdateTest, AnInstallerNamedByTheSignedManifestRunsFromAPrivateFolderThatIsRemovedAfterwards) {
    Publish(RecordingInstaller());
    ASSERT_TRUE(system.PerformUpdate().Ok());
    EXPECT_EQ(shell.Quits(), 1);
    ExpectInstallerRanAndWasRemoved();
}

TEST_F(UpdateTest, AnUnsignedMismatchedOrOlderUpdateIsRefusedAndTheUserToldWhy) {
    const std::string installer = RecordingInstaller();
    SigningKey stranger;
    const std::string current = Manifest("0.3.0", installer);
    // Each of these is signed with the right key below, so it is the content that is refused.
    // otherBytes holds the digest of the installer plus "#", which is found out only after the
    // download.
    const std::string older = Manifest("0.1.0", installer), same = Manifest("0.2.0", installer),
                      otherBytes = Manifest("0.3.0", installer + "#"), notJson = "[1,2]",
                      notHex = R"({"version":"0.3.0","sha256":"zz"})";
    struct Case {
        const char* name;
        std::string manifest, signature;  // an empty signature: none on the feed
        const char* reason;
        bool downloads;  // whether the installer is fetched at all
    } cases[] = {
        {"another key", current, stranger.Sign(current),
         "update manifest signature check failed: the signature does not match", false},
        {"edited after signing", Manifest("9.0.0", installer), key.Sign(current), "the signature does not match",
         false},
        {"no signature", current, "", "the update manifest's signature could not be fetched", false},
        {"other installer bytes", otherBytes, key.Sign(otherBytes),
         "the installer's digest does not match the signed manifest", true},
        {"older version", older, key.Sign(older), "offers version 0.1.0, which is not newer than 0.2.0", false},
        {"same version", same, key.Sign(same), "offers version 0.2.0, which is not newer than 0.2.0", false},
        {"not a manifest", notJson, key.Sign(notJson), "the update manifest is not valid", false},
        {"digest not hex", notHex, key.Sign(notHex), "the update manifest is not valid", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        feed.Serve("/penvara-amd64-installer.run", installer);
        feed.Serve("/manifest.json", c.manifest);
        c.signature.empty() ? feed.Remove("/manifest.json.sig") : feed.Serve("/manifest.json.sig", c.signature);
        // The count runs on over the rows, so the difference tells whether this row fetched the
        // installer.
        const int before = feed.Hits("/penvara-amd64-installer.run");
        Error e = system.PerformUpdate();
        EXPECT_NE(e.text.find(c.reason), std::string::npos) << e.text;
        EXPECT_EQ(feed.Hits("/penvara-amd64-installer.run") - before, c.downloads ? 1 : 0);
        EXPECT_TRUE(Leftovers().empty());
    }
    EXPECT_EQ(shell.Quits(), 0);

    // Through the question: "Yes", then the error dialog with the reason.
    shell.messageReply = "Yes";
    // The version text is what opens the question; the manifest is served again because the loop's
    // last row left another one.
    feed.Serve("/version.txt", "0.3.0");
    feed.Serve("/manifest.json", current);
    feed.Serve("/manifest.json.sig", stranger.Sign(current));
    CheckUpdateAndPrompt(&shell, system, log);
    // The error dialog may come after the call has returned, so wait up to 5 seconds for the
    // second message.
    for (int i = 0; i < 50 && shell.Messages().size() < 2; ++i) std::this_thread::sleep_for(100ms);
    auto shown = shell.Messages();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].kind, shell::MessageKind::Error);
    EXPECT_EQ(shown[1].title, "更新失败");
    EXPECT_EQ(shown[1].message, "更新失败: update manifest signature check failed: the signature does not match");
    EXPECT_FALSE(fs::exists(Ran()));
}

TEST_F(UpdateTest, AnOversizedStalledOrMissingInstallerLeavesNothingBehind) {
    const std::string huge(1 << 20, 'x');
    const struct {
        const char* name;
        std::string body;  // empty: not on the feed
        Feed::Mode mode;
        const char* reason;
    } cases[] = {
        {"declared too long", huge, Feed::Mode::Whole, "the reply is larger than 65536 bytes"},
        {"chunked too long", huge, Feed::Mode::Chunked, "the reply is larger than 65536 bytes"},
        {"stalled", RecordingInstaller(), Feed::Mode::Stalled, ""},
        {"missing", "", Feed::Mode::Whole, "returned error: 404"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Signs a manifest whose digest fits the body, so the way the installer is delivered is
        // the only reason left to refuse it. The installer's reply is then removed or set again
        // with the row's mode.
        Publish(c.body);
        c.body.empty() ? feed.Remove("/penvara-amd64-installer.run")
                       : feed.Serve("/penvara-amd64-installer.run", c.body, c.mode);
        auto started = std::chrono::steady_clock::now();
        Error e = system.PerformUpdate();
        EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
        ASSERT_FALSE(e.Ok());
        EXPECT_NE(e.text.find(c.reason), std::string::npos) << e.text;
        EXPECT_TRUE(Leftovers().empty());
    }
    EXPECT_EQ(shell.Quits(), 0);
}

// The delay script's old fixed name in the shared temporary folder, taken by someone else first.
TEST_F(UpdateTest, NamesPlantedInTheSharedTemporaryFolderNeitherRedirectNorBlockTheUpdate) {
    const std::string victim = home / "victim";
    for (Plant kind : {Plant::Fifo, Plant::Link, Plant::Folder}) {
        SCOPED_TRACE(PlantName(kind));
        // Clears the plant of the last round; the path stays the same, so TMPDIR still holds.
        fs::remove_all(tmp.Path());
        fs::create_directory(tmp.Path());
        // A record left from the last round would pass for this round's run.
        fs::remove(Ran());
        testing::WriteText(victim, "keep");
        PlantInSharedFolder(tmp.Str(), "run_penvara_installer.sh", kind, victim);
        Publish(RecordingInstaller());
        ASSERT_TRUE(system.PerformUpdate().Ok());
        ExpectInstallerRanAndWasRemoved();
        EXPECT_EQ(ReadText(victim), "keep");
        // symlink_status looks at the link itself, so the planted entry counts whatever it points
        // to. Its name does not start with "penvara-", so Leftovers passes it over.
        EXPECT_TRUE(fs::exists(fs::symlink_status(tmp / "run_penvara_installer.sh")));
    }
}

TEST(DelayedTaskTest, ATaskCancelledBeforeItsDelayNeverRuns) {
    // Declared outside the block so that it outlives both tasks. The cancelled task would add 1
    // and the due one adds 10; exactly 10 after 400 ms, past both delays, means one run of the
    // second and none of the first.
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
