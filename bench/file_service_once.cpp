// One file-service call in a fresh process, so it can be timed whole beside a tool's process:
//   file_service_once listing FOLDER      document-mode listing of the folder
//   file_service_once scan                rescan of the workspace restored from the settings
//   file_service_once save BASE64_FILE    save of the image in the file into that workspace
//   file_service_once search TEXT         literal, case-insensitive full-text search of that workspace
// Prints "call_ms=N", the call's own time inside this process (a search adds "first_batch_ms=N hits=N",
// when its first batch of results left for the page and how many hits it found); exits 1 when the
// call fails.
#include <chrono>
#include <cstdio>
#include <string>

#include "filemanager/file_manager.hpp"
#include "platform/files.hpp"

using namespace penvara;

namespace {

using Clock = std::chrono::steady_clock;

// Notes when the first event left for the page.
class TimingShell final : public shell::Shell {
public:
    Clock::time_point first{};
    void Emit(const std::string&, const std::vector<std::string>&) override {
        if (first == Clock::time_point{}) first = Clock::now();
    }
    Result<std::string> FileDialog(const shell::FileDialogOptions&) override { return std::string(); }
    Result<std::string> MessageDialog(const shell::MessageDialogOptions&) override { return std::string(); }
    void Quit() override {}
    void OpenUrl(const std::string&) override {}
};

int Fail(const std::string& what) {
    std::fprintf(stderr, "file_service_once: %s\n", what.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string op = argc > 1 ? argv[1] : "";
    Logger log;
    ImageServer server(0);
    FileManager fm(log, server);
    std::string data;
    if (op == "save") {
        if (argc < 3) return Fail("save needs a file");
        auto read = platform::ReadWholeFile(argv[2]);  // as the bridge hands it over: one text in memory
        if (!read.Ok()) return Fail(read.error.text);
        data = std::move(read.value);
    }
    // The workspace comes from the settings, as at a real start (which also starts the image server).
    TimingShell shell;
    if (op != "listing") fm.Startup(&shell);
    if (op != "listing" && fm.GetWorkspace().empty()) return Fail("no workspace in the settings");

    const auto start = Clock::now();
    auto ms = [&](Clock::time_point t) { return std::chrono::duration<double, std::milli>(t - start).count(); };
    Error error;
    std::int64_t hits = -1;
    if (op == "listing" && argc > 2) error = fm.ListDirDocMode(argv[2]).error;
    else if (op == "scan") error = fm.ScanAllImageRefs().error;
    else if (op == "save") error = fm.SaveImageFromBase64(data, "png").error;
    else if (op == "search" && argc > 2) {
        auto found = fm.SearchText(argv[2], TextSearchOptions{});
        error = found.error;
        hits = found.value.hits;
    } else return Fail("usage: file_service_once listing FOLDER | scan | save BASE64_FILE | search TEXT");
    const double callMs = ms(Clock::now());
    if (error) return Fail(error.text);
    std::printf("call_ms=%.3f\n", callMs);
    if (hits >= 0) std::printf("first_batch_ms=%.3f hits=%lld\n", ms(shell.first), static_cast<long long>(hits));
    return 0;
}
