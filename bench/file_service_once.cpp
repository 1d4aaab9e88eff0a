// One file-service call in a fresh process, so it can be timed whole beside a tool's process:
//   file_service_once listing FOLDER      document-mode listing of the folder
//   file_service_once scan                rescan of the workspace restored from the settings
//   file_service_once save BASE64_FILE    save of the image in the file into that workspace
// Prints "call_ms=N", the call's own time inside this process; exits 1 when the call fails.
#include <chrono>
#include <cstdio>
#include <string>

#include "filemanager/file_manager.hpp"
#include "platform/files.hpp"

using namespace penvara;

namespace {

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
        if (!read.ok()) return Fail(read.error.text);
        data = std::move(read.value);
    }
    // The workspace comes from the settings, as at a real start (which also starts the image server).
    if (op != "listing") fm.Startup(nullptr);
    if (op != "listing" && fm.GetWorkspace().empty()) return Fail("no workspace in the settings");

    const auto start = std::chrono::steady_clock::now();
    Error error;
    if (op == "listing" && argc > 2) error = fm.ListDirDocMode(argv[2]).error;
    else if (op == "scan") error = fm.ScanAllImageRefs().error;
    else if (op == "save") error = fm.SaveImageFromBase64(data, "png").error;
    else return Fail("usage: file_service_once listing FOLDER | scan | save BASE64_FILE");
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (error) return Fail(error.text);
    std::printf("call_ms=%.3f\n", ms);
    return 0;
}
