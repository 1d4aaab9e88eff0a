/*
 * Implements the fixture's helpers, which let tests name files relative to the temporary workspace
 * and read back the log.
 */
#include "filemanager/fixture.hpp"

#include <cstdio>

#include "platform/process_log.hpp"

namespace penvara::testing {

void FileManagerTest::TearDown() {
    // The Logger goes with the test; library messages must not reach it afterwards.
    platform::SetProcessLogOutput([](std::string_view block) { std::fwrite(block.data(), 1, block.size(), stderr); });
}

std::string FileManagerTest::Put(const std::string& rel, const std::string& text) {
    const std::string path = ws / rel;
    WriteText(path, text);
    return path;
}

// An empty name gives the folder itself, without a trailing slash.
std::string FileManagerTest::Imgs(const std::string& name) const {
    return name.empty() ? ws / "imgs" : ws / ("imgs/" + name);
}

std::string FileManagerTest::LogText() const {
    std::string all;
    // Directory order is unspecified, so the sequence across several files means nothing.
    for (const auto& e : std::filesystem::directory_iterator(home.Path() / ".tolvex/logs")) all += ReadText(e.path());
    return all;
}

}  // namespace penvara::testing
