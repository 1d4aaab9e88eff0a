#pragma once
// Settings every loopback HTTP server of the program shares.
#include <httplib.h>

namespace penvara::platform {

// One server per port (no SO_REUSEPORT, so a second instance fails to bind instead of splitting the
// connections), replies sent without Nagle's delay, and handler exceptions reported to the process log
// and answered with 500.
void ConfigureLoopbackServer(httplib::Server& server);

}  // namespace penvara::platform
