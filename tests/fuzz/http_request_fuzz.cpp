// The head of a request as a client sends it, and the byte range its "Range" field asks of a file.
#include <cstdint>
#include <limits>
#include <string_view>

#include "fuzz_check.hpp"
#include "platform/http_request_head.hpp"

namespace {

using penvara::platform::ByteRange;
using penvara::platform::HeadStatus;
using penvara::platform::RangeStatus;
using penvara::platform::RequestHead;

// A range the server answers with must lie inside the file, or sendfile is asked for bytes past its end.
void CheckRange(std::string_view value) {
    constexpr std::uint64_t kSizes[] = {0, 1, 2, 1000, std::numeric_limits<std::uint64_t>::max()};
    for (std::uint64_t size : kSizes) {
        ByteRange range;
        if (ResolveRange(value, size, range) != RangeStatus::Part) continue;
        FUZZ_REQUIRE(range.length > 0 && range.first < size, "a part is inside the file");
        FUZZ_REQUIRE(range.length <= size - range.first, "a part ends inside the file");
    }
}

bool Within(std::string_view text, std::string_view part) {
    return part.empty() || text.find(part) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckRange(bytes);

    RequestHead head;
    std::size_t consumed = 0;
    if (ParseRequestHead(bytes, head, consumed) != HeadStatus::Complete) return 0;
    FUZZ_REQUIRE(consumed > 0 && consumed <= size && bytes[consumed - 1] == '\n', "a head ends at a line end");
    const std::string_view taken = bytes.substr(0, consumed);
    FUZZ_REQUIRE(!head.method.empty() && Within(taken, head.method), "the method is from the head");
    FUZZ_REQUIRE(Within(taken, head.host) && Within(taken, head.range), "field values are from the head");
    FUZZ_REQUIRE(head.path.size() < consumed, "decoding never lengthens the path");

    // What follows the head (a pipelined request) never changes how the head reads.
    RequestHead alone;
    std::size_t aloneConsumed = 0;
    FUZZ_REQUIRE(ParseRequestHead(taken, alone, aloneConsumed) == HeadStatus::Complete && aloneConsumed == consumed,
                 "the head alone is complete");
    FUZZ_REQUIRE(alone.method == head.method && alone.path == head.path && alone.host == head.host &&
                     alone.range == head.range && alone.keepAlive == head.keepAlive && alone.hasBody == head.hasBody,
                 "the head alone reads the same");
    // A head one byte short is still waited for, never answered early.
    RequestHead shorter;
    std::size_t shorterConsumed = 0;
    FUZZ_REQUIRE(ParseRequestHead(taken.substr(0, consumed - 1), shorter, shorterConsumed) != HeadStatus::Complete,
                 "a head without its last byte is not complete");

    CheckRange(head.range);
    return 0;
}
