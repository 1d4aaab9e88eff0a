#pragma once
// Temporary files that no other user of the shared temporary folder can plant, read or block: each lives
// in a folder of its own made by mkdtemp (0700, a name nobody could know in advance), and files are
// created there exclusively, never through a symbolic link.
#include <string>

#include "common/result.hpp"

namespace penvara::platform {

class PrivateTempDir {
public:
    // Makes "<temporary folder>/<prefix>XXXXXX"; a failure is kept in CreateError().
    explicit PrivateTempDir(const std::string& prefix);
    // Removes the folder with everything in it, unless released.
    ~PrivateTempDir();
    PrivateTempDir(const PrivateTempDir&) = delete;
    PrivateTempDir& operator=(const PrivateTempDir&) = delete;

    const std::string& Path() const { return path_; }
    const Error& CreateError() const { return error_; }
    // A path for `name` inside the folder.
    std::string operator/(const std::string& name) const;
    // Leaves the folder in place for someone else to remove (a program that outlives this one).
    void Release() { released_ = true; }

private:
    std::string path_;
    Error error_;
    bool released_ = false;
};

// Creates a new file with the permission bits and returns its open descriptor (write only, close on exec).
// Anything already at the path, a symbolic link or a FIFO included, is a failure: "open PATH: reason".
Result<int> CreateExclusiveFile(const std::string& path, unsigned mode = 0600);
// Creates a new file as above holding `bytes`.
Error WriteExclusiveFile(const std::string& path, const std::string& bytes, unsigned mode = 0600);
// Opens a file for reading without following a symbolic link and without waiting on a FIFO; anything
// but a regular file is refused with "open PATH: not a regular file".
Result<int> OpenRegularFile(const std::string& path);

}  // namespace penvara::platform
