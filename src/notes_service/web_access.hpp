#pragma once
// Which pages may call the service from a browser, and the session cookie they carry.
#include <optional>
#include <string>
#include <string_view>

namespace penvara::notes {

inline constexpr const char* kWindowOrigin = "penvara://app";
inline constexpr const char* kSessionCookieName = "penvara_notes_session";
inline constexpr int kSessionDays = 30;

// The editor's own pages: the window's scheme origin and the browser mode on this machine
// (http://127.0.0.1:PORT or http://localhost:PORT, any port, since the browser mode's port is the user's).
bool OriginAllowed(std::string_view origin);

// The Set-Cookie value for a new session, for a login that came from `origin` (empty when none came).
std::string SessionCookie(const std::string& token, bool tls, std::string_view origin);
// The Set-Cookie value that makes the browser drop the session cookie.
std::string ExpiredSessionCookie(bool tls, std::string_view origin);
// The session token in a Cookie header, if there is one.
std::optional<std::string> SessionTokenIn(std::string_view cookieHeader);

}  // namespace penvara::notes
