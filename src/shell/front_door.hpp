#pragma once
// What both front doors (the window and browser mode) are given to run: the window's options, the bridge,
// and the start-up and shut-down hooks.
#include <cstdint>
#include <functional>
#include <string>

#include "bridge/dispatcher.hpp"
#include "common/result.hpp"
#include "host/shell.hpp"

namespace penvara::shell {

struct WindowOptions {
    std::string title;
    int width = 0;
    int height = 0;
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};

struct Hooks {
    std::function<void(Context)> startup;   // run once on a thread of its own while the page loads
    std::function<void(Context)> shutdown;  // run once after the page has gone
};

// Opens the window and returns when it has been closed.
Error RunWindow(const WindowOptions& options, bridge::Dispatcher& dispatcher, const Hooks& hooks);

struct ServeOptions {
    int port = 10750;
};

// Serves the page and the bridge on 127.0.0.1 until the process is stopped.
Error RunBrowserMode(const ServeOptions& options, bridge::Dispatcher& dispatcher, const Hooks& hooks);

}  // namespace penvara::shell
