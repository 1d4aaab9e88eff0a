#pragma once
// Detached Ed25519 signatures, checked with OpenSSL.
#include <string>

#include "common/result.hpp"

namespace penvara::platform {

// Checks that `signature` (64 raw bytes) signs `message` under the public key given as 64 hexadecimal
// digits (its 32 raw bytes). Any failure, a malformed key included, is an error with the reason.
Error VerifyEd25519(const std::string& message, const std::string& signature, const std::string& publicKeyHex);

}  // namespace penvara::platform
