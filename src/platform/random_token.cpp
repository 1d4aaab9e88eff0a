#include "platform/random_token.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

#include "common/hex.hpp"

namespace penvara::platform {

std::string RandomToken() {
    unsigned char bytes[32];
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0) got += static_cast<size_t>(n);
        // A guessable token would be worse than no program at all.
        else if (errno != EINTR) std::abort();
    }
    return HexLower(bytes, sizeof bytes);
}

}  // namespace penvara::platform
