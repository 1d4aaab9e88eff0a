/*
 * Asks the user about a later version and, on Yes, runs the update. A failed check, an empty
 * version or a null context ends it silently.
 */
#include "app/update_prompt.hpp"

#include <thread>

namespace penvara {

void CheckUpdateAndPrompt(Context ctx, System& system, Logger& log) {
    auto remote = system.CheckUpdate();
    if (!remote.Ok() || remote.value.empty() || !ctx) return;
    auto answer = ctx->MessageDialog(
        {shell::MessageKind::Question, "发现新版本", "发现新版本 " + remote.value + "，是否立即更新？", {"Yes", "No"}});
    if (!answer.Ok() || answer.value != "Yes") return;
    log.Info("User confirmed update");
    // The thread is detached and holds system by reference, so system must live until the process
    // ends.
    std::thread([ctx, &system] {
        if (Error e = system.PerformUpdate())
            ctx->MessageDialog({shell::MessageKind::Error, "更新失败", "更新失败: " + e.text, {"OK"}});
    }).detach();
}

}  // namespace penvara
