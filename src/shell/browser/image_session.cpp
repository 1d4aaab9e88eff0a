/*
 * Derives a cookie value and a key from the run's token and admits a request only when it brings
 * both.
 */
#include "shell/browser/image_session.hpp"

#include <string_view>

#include "common/cookie_header.hpp"
#include "common/same_secret.hpp"
#include "platform/sha256.hpp"
#include "shell/local_file.hpp"

namespace penvara::shell {
// The hashed prefixes differ, so one token gives two different digests.
ImageSession::ImageSession(int port, const std::string& token)
    : name_("penvara_images_" + std::to_string(port)),
      value_(platform::Sha256Hex("penvara image session\n" + token)),
      key_(platform::Sha256Hex("penvara image key\n" + token)) {}

std::string ImageSession::SetCookieValue() const {
    return name_ + "=" + value_ + "; Path=" + std::string(kLocalFileRoute) + "; HttpOnly; SameSite=Strict";
}

bool ImageSession::CarriedBy(const std::string& cookieHeader, std::string_view key) const {
    if (!SameSecret(key, key_)) return false;
    // A Cookie header may hold the same name more than once; one matching value is enough.
    for (std::string_view value : CookieValues(cookieHeader, name_))
        if (SameSecret(value, value_)) return true;
    return false;
}

}  // namespace penvara::shell
