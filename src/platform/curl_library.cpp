/*
 * Loads libcurl with dlopen when Curl is first called, fills a table of function pointers by
 * symbol name and runs curl_global_init before handing the table out. The outcome sits in a
 * function-local static, so threads that call at once wait for one load, and a failure is kept and
 * returned again rather than retried. Callers must check the result before they use the pointer in
 * it.
 */
#include "platform/curl_library.hpp"

#include <dlfcn.h>

#include <string>

namespace penvara::platform {
namespace {

template <class F>
bool Bind(void* library, const char* name, F& entry) {
    entry = reinterpret_cast<F>(dlsym(library, name));
    return entry != nullptr;
}

bool BindAll(void* library, CurlLibrary& c) {
    // The && chain stops at the first name dlsym cannot find, so the dlerror text LoadFailure
    // reads next is about that name.
    return Bind(library, "curl_easy_init", c.easyInit) && Bind(library, "curl_easy_setopt", c.easySetopt) &&
           Bind(library, "curl_easy_perform", c.easyPerform) && Bind(library, "curl_easy_getinfo", c.easyGetinfo) &&
           Bind(library, "curl_easy_cleanup", c.easyCleanup) && Bind(library, "curl_easy_strerror", c.easyStrerror) &&
           Bind(library, "curl_mime_init", c.mimeInit) && Bind(library, "curl_mime_addpart", c.mimeAddpart) &&
           Bind(library, "curl_mime_name", c.mimeName) && Bind(library, "curl_mime_filename", c.mimeFilename) &&
           Bind(library, "curl_mime_type", c.mimeType) && Bind(library, "curl_mime_data_cb", c.mimeDataCb) &&
           Bind(library, "curl_mime_free", c.mimeFree) && Bind(library, "curl_slist_append", c.slistAppend) &&
           Bind(library, "curl_slist_free_all", c.slistFreeAll);
}

std::string LoadFailure() {
    // Null when no error is pending; a null pointer must not go into the string, hence the
    // fallback text.
    const char* reason = dlerror();
    return std::string("cannot load libcurl: ") + (reason ? reason : "an entry point is missing");
}

Result<const CurlLibrary*> Open() {
    using Loaded = Result<const CurlLibrary*>;
    // Kept open for the life of the process: transfers may run on any thread at any time.
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library) return Loaded::Failure(LoadFailure());
    static CurlLibrary curl;
    if (!BindAll(library, curl)) return Loaded::Failure(LoadFailure());
    auto globalInit = reinterpret_cast<decltype(&::curl_global_init)>(dlsym(library, "curl_global_init"));
    if (!globalInit || globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return Loaded::Failure("cannot load libcurl: it did not start");
    return &curl;
}

}  // namespace

const Result<const CurlLibrary*>& Curl() {
    static const Result<const CurlLibrary*> loaded = Open();
    return loaded;
}

}  // namespace penvara::platform
