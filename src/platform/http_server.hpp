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
// that has gone quiet, in the middle of a request or between requests. The threads are capped at
// `maxThreads`; the default is far above what local clients open at once (a browser keeps six connections
// to a host, a page may hold an event stream and many long calls), low enough to bound a runaway client.
inline constexpr std::size_t kMaxConnectionThreads = 1024;
void ConfigureLoopbackServer(httplib::Server& server, std::size_t maxThreads = kMaxConnectionThreads);

// Whether the library would read the request's body until the connection ends: a method it reads a
// body for (POST, PUT, PATCH, PRI) with neither Content-Length nor Transfer-Encoding. HTTP/1.1 gives
// such a request no body, yet the library reads one, of any size, before it looks for the route; a
// pre-routing handler that sees one answers it unread (ReplyThenClose).
bool ReadsBodyToTheEnd(const httplib::Request& req);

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
// otherwise keep the whole body before looking for the route. A body without a length is not covered
// (see ReadsBodyToTheEnd).
void RefuseOtherBodies(httplib::Server& server);

}  // namespace penvara::platform
