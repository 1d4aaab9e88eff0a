// The recognition service's status, the state file and the request proxy, against real processes and
// the stand-in server run from its source.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <unistd.h>

#include "filemanager/base64.hpp"
#include "platform/process.hpp"
#include "python/python_manager.hpp"
#include "python/server_probes.hpp"
#include "python/standin.hpp"

namespace penvara {
namespace {

using testing::TempHome;

std::string StatePath(const TempHome& home) { return home / ".tolvex/p2t_state.json"; }

void WriteState(const TempHome& home, const std::string& json) { testing::WriteText(StatePath(home), json); }

TEST(ServiceStatus, AdoptsARecordedServerOnlyWhileItsPortListens) {
    TempHome home;
    Logger log;
    testing::StandinServer server;
    {
        PythonManager python(log);
        WriteState(home, R"({"status":"Running","port":)" + std::to_string(server.port()) + R"(,"pid":0})");
        auto status = python.GetP2TStatus();
        EXPECT_EQ(status.Status, "Running");
        EXPECT_EQ(status.Port, server.port());
        // Taken over without a process id: stopping ends nothing.
        EXPECT_EQ(python.StopP2T().text, "");
        EXPECT_TRUE(isP2TReady(server.port()));
        EXPECT_FALSE(std::filesystem::exists(StatePath(home)));
        EXPECT_EQ(python.GetP2TStatus().Status, "Stopped");
    }
    PythonManager python(log);
    auto nothing = findAvailablePort(server.port() + 1).value;
    WriteState(home, R"({"status":"Running","port":)" + std::to_string(nothing) + R"(,"pid":0})");
    EXPECT_EQ(python.GetP2TStatus().Status, "Stopped");
    EXPECT_FALSE(std::filesystem::exists(StatePath(home)));
}

TEST(ServiceStatus, AStartFindsAServerThatAlreadyAnswers) {
    TempHome home;
    Logger log;
    testing::StandinServer server;
    PythonManager python(log);
    auto started = python.StartP2T("3.13.7", server.port());
    EXPECT_EQ(started.error.text, "");
    EXPECT_EQ(started.value.Status, "Running");
    EXPECT_EQ(started.value.Port, server.port());
    EXPECT_EQ(nlohmann::json::parse(testing::ReadText(StatePath(home))),
              nlohmann::json::parse(R"({"status":"Running","port":)" + std::to_string(server.port()) + R"(,"pid":0})"));
    auto again = python.StartP2T("3.13.7", server.port());
    EXPECT_EQ(again.error.text, "p2t is already running or starting");
    EXPECT_EQ(again.value.Status, "Running");
}

TEST(ServiceStop, AStaleProcessIdOfAnotherProgramIsLeftAlone) {
    TempHome home;
    Logger log;
    testing::BackgroundProcess other("sh", {"-c", "echo up; exec sleep 60"});
    WriteState(home, R"({"status":"Running","port":1,"pid":)" + std::to_string(other.pid()) + "}");
    PythonManager python(log);
    EXPECT_EQ(python.StopP2T().text, "");
    EXPECT_TRUE(platform::ProcessExists(other.pid()));
    EXPECT_FALSE(std::filesystem::exists(StatePath(home)));
    EXPECT_EQ(python.GetP2TStatus().Status, "Stopped");
    EXPECT_EQ(python.GetP2TStatus().Port, 0);
    EXPECT_EQ(python.StopP2T().text, "");  // nothing at all to stop
}

TEST(ServiceStop, ARecordedRecognitionServerIsEndedWithItsGroup) {
    TempHome home;
    Logger log;
    testing::StandinServer server;
    WriteState(home, R"({"status":"Running","port":)" + std::to_string(server.port()) + R"(,"pid":)" +
                         std::to_string(server.pid()) + "}");
    PythonManager python(log);
    EXPECT_EQ(python.StopP2T().text, "");
    EXPECT_TRUE(testing::WaitFor([&] { return !isPortListening(server.port()); }, 5));
}

class Proxy : public ::testing::Test {
protected:
    void adopt() {
        WriteState(home_, R"({"status":"Running","port":)" + std::to_string(server_.port()) + R"(,"pid":0})");
    }
    nlohmann::json send(const std::string& image) {
        auto reply = python_.ProxyP2TRequest(image);
        EXPECT_EQ(reply.error.text, "");
        return nlohmann::json::parse(reply.value);
    }

    TempHome home_;
    Logger log_;
    testing::StandinServer server_;
    PythonManager python_{log_};
};

TEST_F(Proxy, SendsTheFivePartFormAsTheServerExpects) {
    adopt();
    std::string png = testing::PngOfSize(3000);
    std::string encoded = EncodeBase64(png);
    std::string broken;  // 76 characters a line, as mail and some encoders write it
    for (size_t i = 0; i < encoded.size(); i += 76) broken += encoded.substr(i, 76) + "\r\n";

    auto fromDataUrl = send("data:image/png;base64," + encoded);
    auto fromLines = send(broken);
    for (const auto& reply : {fromDataUrl, fromLines}) {
        const auto& received = reply["received"];
        EXPECT_EQ(received["order"], nlohmann::json({"image", "file_type", "resized_shape", "embed_sep", "isolated_sep"}));
        EXPECT_EQ(received["image_size"], png.size());
        EXPECT_EQ(received["image"]["filename"], "upload.png");
        EXPECT_EQ(received["image"]["content_type"], "application/octet-stream");
        EXPECT_EQ(received["fields"]["file_type"]["value"], "text_formula");
        EXPECT_EQ(received["fields"]["resized_shape"]["value"], "768");
        EXPECT_EQ(received["fields"]["embed_sep"]["value"], " $,$ ");
        EXPECT_EQ(received["fields"]["isolated_sep"]["value"], "\n$$\n,\n$$\n");
        EXPECT_EQ(received["fields"]["file_type"]["headers"], nlohmann::json({"content-disposition"}));
        EXPECT_EQ(reply["results"], "Area $x^2 + y^2$ of\n$$\nE = mc^2\n$$\n");
    }
    EXPECT_EQ(fromDataUrl["received"]["image_sha256"], fromLines["received"]["image_sha256"]);
}

TEST_F(Proxy, PassesAnErrorReplyOnAndRefusesBadBase64) {
    adopt();
    auto failed = send(EncodeBase64("FAIL500"));
    EXPECT_EQ(failed["detail"], "recognition failed");
    auto bad = python_.ProxyP2TRequest("data:image/png;base64,AAAA!AAA");
    EXPECT_EQ(bad.error.text, "illegal base64 data at input byte 4");
}

TEST_F(Proxy, MakesNoConnectionWhileTheServiceIsStopped) {
    // A start under way records its port but is not running: nothing may be sent there.
    WriteState(home_, R"({"status":"Preparing","port":)" + std::to_string(server_.port()) + R"(,"pid":0})");
    auto reply = python_.ProxyP2TRequest(EncodeBase64(testing::PngOfSize(100)));
    EXPECT_EQ(reply.error.text, "P2T service not running");
    EXPECT_EQ(python_.GetP2TStatus().Status, "Stopped");
}

}  // namespace
}  // namespace penvara
