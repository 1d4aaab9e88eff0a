/*
 * Builds the hooks that start the services, then let page calls through, and at the end stop the
 * pending update check and the python service. Both hooks hold the same DelayedTask through a
 * shared pointer, so shutdown cancels the task that startup began.
 */
#include <memory>

#include "app/app.hpp"
#include "app/update_prompt.hpp"
#include "platform/delayed_task.hpp"

namespace penvara {

shell::Hooks MakeHooks(Services& s, bridge::Dispatcher& dispatcher) {
    shell::Hooks hooks;
    auto updateCheck = std::make_shared<platform::DelayedTask>();
    hooks.startup = [&s, &dispatcher, updateCheck](Context ctx) {
        s.app.ctx = ctx;
        s.system.Startup(ctx);
        s.log.Startup(ctx);
        s.fileManager.Startup(ctx);
        s.soft.Startup(ctx);
        s.python.Startup(ctx);
        dispatcher.OpenGate();
        updateCheck->Start(kUpdateCheckDelay, [&s, ctx] { CheckUpdateAndPrompt(ctx, s.system, s.log); });
    };
    // A run that ends before the delay is over makes no update check.
    hooks.shutdown = [&s, updateCheck](Context ctx) {
        updateCheck->Cancel();
        s.python.Shutdown(ctx);
    };
    return hooks;
}

}  // namespace penvara
