#pragma once
// The window's side of the local-file route (shell/local_file.hpp), under its custom scheme.
#include <webkit2/webkit2.h>

namespace penvara::shell {

// True when the request is one of the route, which is then answered: the image streamed with its type
// and headers, or 404.
bool ServeLocalFileRequest(WebKitURISchemeRequest* request);

}  // namespace penvara::shell
