#pragma once
// Where the image server listens, and the address document text links stored images by.
#include <string>

namespace penvara {

inline constexpr int kImageServerPort = 10751;

// "http://localhost:10751/": a stored image's link is this address followed by its name.
inline const std::string& ImageServerAddress() {
    static const std::string address = "http://localhost:" + std::to_string(kImageServerPort) + "/";
    return address;
}

}  // namespace penvara
