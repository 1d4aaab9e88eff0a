#pragma once
// Settings every loopback HTTP server of the program shares.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include <httplib.h>

#include "common/result.hpp"

namespace penvara::platform {

// One server per port (no SO_REUSEPORT, so a second instance fails to bind instead of splitting the
// connections), replies sent without Nagle's delay, handler exceptions reported to the process log and
// answered with 500, a thread for each connection (ConnectionThreads), and short waits for a client
// that has gone quiet, in the middle of a request or between requests.
void ConfigureLoopbackServer(httplib::Server& server);

// The body of a request whose route reads its own content, or an error once it passes `limit` bytes
// ("request too large"), whatever the transfer encoding: the library's own limit holds only for a body
// whose length is given up front, and would keep a chunked body of any size. Reading stops at the limit.
Result<std::string> ReadBodyWithin(const httplib::Request& req, const httplib::ContentReader& content,
                                   std::size_t limit);

// Answers with `content` and then closes the connection, for a request whose body was left unread: the
// rest of it must not be taken for the next request.
void ReplyThenClose(httplib::Response& res, int status, std::string content, const char* type);

// Sends `body` as it is, with its length. The library would otherwise compress every text reply on the
// fly, with brotli at its slowest setting: seconds for the page's script or a large call result, on a
// loopback link where compression buys nothing. `owner` keeps the bytes alive until they are sent.
void SendUncompressed(httplib::Response& res, std::string_view body, const char* type,
                      std::shared_ptr<const void> owner = nullptr);

// Refuses with 404, unread, a body sent to any route not registered before this call: the library would
// otherwise keep the whole body, of any size, before looking for the route.
void RefuseOtherBodies(httplib::Server& server);

}  // namespace penvara::platform
