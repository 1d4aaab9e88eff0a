#include "notes_service/web_access.hpp"

#include <charconv>

namespace penvara::notes {
namespace {

bool IsPort(std::string_view text) {
    int port = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    return ec == std::errc() && end == text.data() + text.size() && port >= 1 && port <= 65535 && text[0] != '0';
}

bool LoopbackPage(std::string_view origin, std::string_view prefix) {
    return origin.starts_with(prefix) && IsPort(origin.substr(prefix.size()));
}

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

bool OriginAllowed(std::string_view origin) {
    return origin == kWindowOrigin || LoopbackPage(origin, "http://127.0.0.1:") ||
           LoopbackPage(origin, "http://localhost:");
}

std::string SessionCookie(const std::string& token, bool tls, std::string_view origin) {
    return std::string(kSessionCookieName) + "=" + token + Attributes(tls, origin) +
           "; Max-Age=" + std::to_string(kSessionDays * 24 * 3600);
}

std::string ExpiredSessionCookie(bool tls, std::string_view origin) {
    return std::string(kSessionCookieName) + "=" + Attributes(tls, origin) + "; Max-Age=0";
}

std::optional<std::string> SessionTokenIn(std::string_view header) {
    const std::string_view name = kSessionCookieName;
    while (!header.empty()) {
        const size_t end = header.find(';');
        std::string_view pair = header.substr(0, end);
        header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
        while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
        if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=')
            return std::string(pair.substr(name.size() + 1));
    }
    return std::nullopt;
}

}  // namespace penvara::notes
