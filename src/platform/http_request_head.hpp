#pragma once
// The head of an HTTP/1.x request, read straight from the bytes a connection received, and the byte
// range a "Range" field asks of a file: all a server of fixed files needs to know of a request.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace penvara::platform {

struct RequestHead {
    std::string method;
    std::string path;       // the target up to any "?", percent-decoded once
    std::string host;       // the first "Host" field, "" without one
    std::string range;      // the "Range" field, "" without one or when "If-Range" makes it moot
    bool keepAlive = true;  // HTTP/1.1 unless "Connection: close"; HTTP/1.0 only with "keep-alive"
    bool hasBody = false;   // a length above zero or a transfer encoding: the body is never read
};

enum class HeadStatus { Complete, Incomplete, Malformed };

// Reads the head at the start of `bytes`; when complete, `consumed` is its length, blank line included.
// Lines may end in CRLF or a bare LF.
HeadStatus ParseRequestHead(std::string_view bytes, RequestHead& head, std::size_t& consumed);

struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t length = 0;
};

enum class RangeStatus { Whole, Part, Unsatisfiable };

// The one range a "Range" value asks of a file of `size` bytes. A value that is not one well-formed byte
// range (several ranges included) is ignored and the whole file is sent, as HTTP allows.
RangeStatus ResolveRange(std::string_view value, std::uint64_t size, ByteRange& range);

}  // namespace penvara::platform
