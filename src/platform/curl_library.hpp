#pragma once
// libcurl, opened on first use instead of linked. It and the two dozen libraries it pulls in were most of
// what browser mode spent before answering its first call, and most sessions never make a request.
#include <curl/curl.h>

#include "common/result.hpp"

namespace penvara::platform {

// The entry points the HTTP client calls, with libcurl's own signatures.
struct CurlLibrary {
    decltype(&::curl_easy_init) easyInit = nullptr;
    decltype(&::curl_easy_setopt) easySetopt = nullptr;
    decltype(&::curl_easy_perform) easyPerform = nullptr;
    decltype(&::curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&::curl_easy_strerror) easyStrerror = nullptr;
    decltype(&::curl_mime_init) mimeInit = nullptr;
    decltype(&::curl_mime_addpart) mimeAddpart = nullptr;
    decltype(&::curl_mime_name) mimeName = nullptr;
    decltype(&::curl_mime_filename) mimeFilename = nullptr;
    decltype(&::curl_mime_type) mimeType = nullptr;
    decltype(&::curl_mime_data_cb) mimeDataCb = nullptr;
    decltype(&::curl_mime_free) mimeFree = nullptr;
    decltype(&::curl_slist_append) slistAppend = nullptr;
    decltype(&::curl_slist_free_all) slistFreeAll = nullptr;
};

// The library, opened and initialised once for the whole process (before any transfer, as libcurl needs);
// "cannot load libcurl: <reason>" when it is missing or too old.
const Result<const CurlLibrary*>& Curl();

}  // namespace penvara::platform
