#include "notes_service/web_access.hpp"

#include "common/cookie_header.hpp"

namespace penvara::notes {
namespace {

// The window's page (its own scheme) is cross-site to the service, so its fetches carry the cookie only
// with SameSite=None. Browsers take None only with Secure, and Secure only over TLS; the window's web
// view also refuses Secure over plain HTTP, even on loopback, yet takes None without it. So: over TLS
// None and Secure for everyone; over plain HTTP None for the window, and Lax for the browser mode, whose
// page shares the service's site (127.0.0.1 or localhost, ports do not count).
std::string Attributes(bool tls, std::string_view origin) {
    std::string a = "; Path=/cfapi; HttpOnly";
    if (tls) return a + "; Secure; SameSite=None";
    return a + (origin == kWindowOrigin ? "; SameSite=None" : "; SameSite=Lax");
}

}  // namespace

std::vector<std::string> DefaultOrigins() {
    return {kWindowOrigin, "http://127.0.0.1:10750", "http://localhost:10750"};
}

Error CheckOriginSetting(std::string_view origin) {
    const size_t scheme = origin.find("://");
    if (scheme == std::string_view::npos || scheme == 0)
        return "invalid origin \"" + std::string(origin) + "\": expected SCHEME://HOST[:PORT]";
    const std::string_view rest = origin.substr(scheme + 3);
    if (rest.empty() || rest.find_first_of("/?#*@ ") != std::string_view::npos || rest.back() == ':')
        return "invalid origin \"" + std::string(origin) +
               "\": expected SCHEME://HOST[:PORT], without a path or wildcard";
    return {};
}

bool OriginAllowed(std::string_view origin, const std::vector<std::string>& allowed) {
    for (const std::string& a : allowed)
        if (origin == a) return true;
    return false;
}

std::string SessionCookie(const std::string& token, bool tls, std::string_view origin) {
    return std::string(kSessionCookieName) + "=" + token + Attributes(tls, origin) +
           "; Max-Age=" + std::to_string(kSessionDays * 24 * 3600);
}

std::string ExpiredSessionCookie(bool tls, std::string_view origin) {
    return std::string(kSessionCookieName) + "=" + Attributes(tls, origin) + "; Max-Age=0";
}

std::optional<std::string> SessionTokenIn(std::string_view header) {
    for (std::string_view value : CookieValues(header, kSessionCookieName))
        if (!value.empty()) return std::string(value);
    return std::nullopt;
}

}  // namespace penvara::notes
