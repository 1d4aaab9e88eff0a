#pragma once
// Which pages may call the service from a browser, and the session cookie they carry.
#include <optional>

#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace penvara::notes {

inline constexpr const char* kWindowOrigin = "penvara://app";
inline constexpr const char* kSessionCookieName = "penvara_notes_session";
inline constexpr int kSessionDays = 30;
// Cookies ignore ports, so a page on another local port would carry the session cookie too. The page
// also sends the session's secret in this header, which only the app's own origin holds.
inline constexpr const char* kSecretHeader = "X-Notes-Secret";

// The front doors of the running app: the window's page and the browser mode on its usual port.
std::vector<std::string> DefaultOrigins();
// An origin as a setting: scheme://host or scheme://host:port, nothing after it and no wildcard;
// the error names what is wrong.
Error CheckOriginSetting(std::string_view origin);
// Exactly one of the allowed origins: another port of the same host is another party.
bool OriginAllowed(std::string_view origin, const std::vector<std::string>& allowed);

// The Set-Cookie value for a new session, for a login that came from `origin` (empty when none came).
std::string SessionCookie(const std::string& token, bool tls, std::string_view origin);
// The Set-Cookie value that makes the browser drop the session cookie.
std::string ExpiredSessionCookie(bool tls, std::string_view origin);
// The session token in a Cookie header, if there is one.
std::optional<std::string> SessionTokenIn(std::string_view cookieHeader);

}  // namespace penvara::notes
