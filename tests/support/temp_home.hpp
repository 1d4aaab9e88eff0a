#pragma once
// A fresh temporary folder for one test, removed afterwards; TempHome also points HOME at it.
#include <filesystem>
#include <string>

namespace penvara::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string Str() const { return path_.string(); }
    std::string operator/(const std::string& rel) const { return (path_ / rel).string(); }

private:
    std::filesystem::path path_;
};

class TempHome : public TempDir {
public:
    TempHome();
    ~TempHome();

private:
    std::string oldHome_;
    bool hadHome_ = false;
};

// Whole-file helpers for assertions.
std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);

}  // namespace penvara::testing
