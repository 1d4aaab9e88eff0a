#pragma once
// %XX escapes taken out of a path or a query: the one decoding the servers, the local-file route and the
// export's image links share.
#include <string>
#include <string_view>

namespace penvara {

// A "%" not followed by two hexadecimal digits stays as it is; with plusIsSpace (a query's values), "+"
// stands for a blank.
std::string PercentDecoded(std::string_view text, bool plusIsSpace = false);

}  // namespace penvara
