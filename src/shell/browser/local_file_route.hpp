#pragma once
// Browser mode's side of the local-file route (shell/local_file.hpp).
#include <httplib.h>

namespace penvara::shell {

// Answers GET of the route: the image streamed with its type and headers, or 404.
void ServeLocalFile(const httplib::Request& req, httplib::Response& res);

}  // namespace penvara::shell
