#pragma once
// Small zip archives made on the spot, hostile ones included.
#include <string>
#include <vector>

namespace penvara::testing {

struct ZipEntry {
    enum Kind { File, Symlink } kind = File;
    std::string name;
    std::string data;  // a file's bytes, or a link's target
    unsigned mode = 0644;
};

void MakeZip(const std::string& path, const std::vector<ZipEntry>& entries);

}  // namespace penvara::testing
