#include "shell/browser/image_session.hpp"

#include <openssl/evp.h>

#include <string_view>

#include "common/hex.hpp"
#include "shell/browser/same_secret.hpp"
#include "shell/local_file.hpp"

namespace penvara::shell {
namespace {

std::string HexSha256(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    return HexLower(digest, length);
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

}  // namespace

ImageSession::ImageSession(int port, const std::string& token)
    : name_("penvara_images_" + std::to_string(port)),
      value_(HexSha256("penvara image session\n" + token)),
      key_(HexSha256("penvara image key\n" + token)) {}

std::string ImageSession::SetCookieValue() const {
    return name_ + "=" + value_ + "; Path=" + std::string(kLocalFileRoute) + "; HttpOnly; SameSite=Strict";
}

bool ImageSession::CarriedBy(const std::string& cookieHeader, std::string_view key) const {
    if (!SameSecret(key, key_)) return false;
    std::string_view rest = cookieHeader;
    while (!rest.empty()) {
        const auto end = rest.find(';');
        const std::string_view pair = Trim(rest.substr(0, end));
        const auto eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == name_ && SameSecret(pair.substr(eq + 1), value_))
            return true;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return false;
}

}  // namespace penvara::shell
