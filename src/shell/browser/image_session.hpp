#pragma once
// Browser mode's image session. An <img> request carries no custom header, so the page trades this run's
// token for a cookie that admits it to the local-file route and nowhere else. The cookie's value is
// derived from the token and reveals nothing about it: cookies are shared by every port of a host, so
// another local server could see it, and then it opens no more than the images.
#include <string>

namespace penvara::shell {

class SessionCookie {
public:
    SessionCookie(int port, const std::string& token);

    // The Set-Cookie value that starts the session: HttpOnly, SameSite=Strict, sent to the route only.
    std::string SetCookieValue() const;
    // Whether a request's Cookie header carries this session.
    bool CarriedBy(const std::string& cookieHeader) const;

private:
    std::string name_;   // one per port, so two servers on one host keep their own
    std::string value_;
};

}  // namespace penvara::shell
