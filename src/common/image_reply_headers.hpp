#pragma once
// Headers for every reply that hands a stored image to a browser: the local-file route of both front
// doors and the image server. An SVG opened as a document (a link in a note, an address typed in) would
// otherwise run its script with the authority of the origin that served it; with these it runs nothing,
// loads nothing, is sandboxed into an opaque origin, and no browser second-guesses its type.
namespace penvara {

struct HeaderField {
    const char* name;
    const char* value;
};

inline constexpr HeaderField kImageReplyHeaders[] = {
    {"Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; sandbox"},
    {"X-Content-Type-Options", "nosniff"},
};

}  // namespace penvara
