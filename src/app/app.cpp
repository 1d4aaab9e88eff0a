#include "app/app.hpp"

#include "app/version.hpp"

namespace penvara {

Error App::OpenUrl(const std::string& url) {
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return Error("not a web address: " + url);
    ctx->OpenUrl(url);
    return {};
}

std::string App::NotesServiceUrl() { return penvara::NotesServiceUrl(); }

}  // namespace penvara
