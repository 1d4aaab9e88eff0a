#pragma once
#include <string>

namespace penvara::platform {

// 32 bytes from the kernel's random source as lower-case hexadecimal: session tokens and keys.
std::string RandomToken();

}  // namespace penvara::platform
