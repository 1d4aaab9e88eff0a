#include "app/app.hpp"

namespace penvara {

shell::Hooks MakeHooks(Services& s, bridge::Dispatcher& dispatcher) {
    shell::Hooks hooks;
    hooks.startup = [&s, &dispatcher](Context ctx) {
        s.app.ctx = ctx;
        s.system.Startup(ctx);
        s.log.Startup(ctx);
        s.fileManager.Startup(ctx);
        s.soft.Startup(ctx);
        s.python.Startup(ctx);
        dispatcher.OpenGate();
    };
    hooks.shutdown = [&s](Context ctx) { s.python.Shutdown(ctx); };
    return hooks;
}

}  // namespace penvara
