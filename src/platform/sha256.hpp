#pragma once
// SHA-256: the program's one digest, of bytes held in memory or of a stream too large to hold.
#include <memory>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace penvara::platform {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    void Update(std::string_view bytes);
    // The digest as lower-case hexadecimal; the object is spent afterwards.
    std::string HexDigest();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The SHA-256 of the bytes as lower-case hexadecimal.
std::string Sha256Hex(std::string_view bytes);

// The SHA-256 of a regular file's bytes (read in blocks), as lower-case hexadecimal.
Result<std::string> FileSha256(const std::string& path);

}  // namespace penvara::platform
