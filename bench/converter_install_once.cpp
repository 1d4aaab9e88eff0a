// Times one first-export installation of the converter (download from the build's file:// address,
// digest check, unpacking) into a fresh temporary home. Prints the milliseconds.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "soft/soft.hpp"

int main() {
    std::string home = (std::filesystem::temp_directory_path() / "penvara-install-XXXXXX").string();
    if (!mkdtemp(home.data())) return 2;
    setenv("HOME", home.c_str(), 1);
    penvara::Logger log;
    penvara::Soft soft(log);
    auto start = std::chrono::steady_clock::now();
    auto e = soft.InstallPandoc();
    auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::filesystem::remove_all(home);
    if (!e.Ok()) {
        std::fprintf(stderr, "%s\n", e.text.c_str());
        return 1;
    }
    std::printf("%.0f\n", ms);
    return 0;
}
