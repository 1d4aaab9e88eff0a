#pragma once
// Browser mode's image session. An <img> request carries no custom header, so the page trades this run's
// token for two secrets that together admit it to the local-file route and nowhere else: an HttpOnly
// cookie and a key the page puts in every image address. Cookies are shared by every port of a host, so
// a link to another local server hands it the cookie; without the key, which never travels in a cookie,
// that server cannot replay it. Both are derived from the token and reveal nothing about it.
#include <string>
#include <string_view>

namespace penvara::shell {

class ImageSession {
public:
    ImageSession(int port, const std::string& token);

    // The Set-Cookie value that starts the session: HttpOnly, SameSite=Strict, sent to the route only.
    std::string SetCookieValue() const;
    // The key the page adds to the route's addresses as the "key" parameter.
    const std::string& Key() const { return key_; }
    // Whether a request carries this session: the cookie in its Cookie header and the key in its query.
    bool CarriedBy(const std::string& cookieHeader, std::string_view key) const;

private:
    std::string name_;  // one per port, so two servers on one host keep their own
    std::string value_;
    std::string key_;
};

}  // namespace penvara::shell
