/*
 * Makes a uniquely named folder that lives as long as its object, lets HOME name it for that time,
 * and reads and writes whole files byte for byte.
 */
#include "support/temp_home.hpp"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace penvara::testing {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "penvara-test-XXXXXX").string();
    // mkdtemp fills in the X's in place, so pattern then holds the real path.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have taken rights from the folder; without them it could not be emptied. Errors
    // go to ec, as a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

TempHome::TempHome() {
    if (const char* h = getenv("HOME")) {
        oldHome_ = h;
        hadHome_ = true;
    }
    setenv("HOME", Str().c_str(), 1);
}

TempHome::~TempHome() {
    if (hadHome_) setenv("HOME", oldHome_.c_str(), 1);
    else unsetenv("HOME");
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace penvara::testing
