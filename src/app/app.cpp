/*
 * Splits the path given at start into a workspace folder and an optional file, and gives the page
 * its checked way to open a web address.
 */
#include "app/app.hpp"

#include <filesystem>

#include "platform/files.hpp"
#include "platform/paths.hpp"
#include "build_info/build_config.hpp"
#include "shell/web_address.hpp"

namespace penvara {

Result<StartTarget> ResolveStartPath(const std::string& path) {
    auto st = platform::StatPath(path);
    if (!st.Ok() || !st.value.isRegular) return StartTarget{path, ""};  // the workspace check says what is wrong
    std::error_code ec;
    // Normalizing works on the text alone and does not resolve symlinks: docs/../a.md given in
    // /home/u becomes /home/u/a.md.
    std::string absolute = std::filesystem::absolute(path, ec).lexically_normal().string();
    if (ec) return Result<StartTarget>::Failure(ec.message());
    return StartTarget{platform::DirName(absolute), absolute};
}

Error App::OpenUrl(const std::string& url) {
    if (!shell::IsWebAddress(url)) return Error("not a web address: " + url);
    ctx->OpenUrl(url);
    return {};
}

std::string App::NotesServiceUrl() { return penvara::NotesServiceUrl(); }

}  // namespace penvara
