#pragma once
// Reading a request's Cookie header.
#include <string_view>
#include <vector>

namespace penvara {

// Every value the header gives the named cookie, in the header's order. A name can come more than once:
// cookies are shared by every port of a host, so another local server may have set one of the same name.
std::vector<std::string_view> CookieValues(std::string_view header, std::string_view name);

}  // namespace penvara
