#include "soft/download.hpp"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <cstdio>
#include <memory>

#include "platform/files.hpp"

namespace penvara::soft {
namespace {

using FilePtr = std::unique_ptr<FILE, decltype(&fclose)>;

size_t WriteToFile(char* data, size_t size, size_t count, void* file) {
    return fwrite(data, size, count, static_cast<FILE*>(file));
}

void InitCurlOnce() {
    static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)done;
}

}  // namespace

Error DownloadFile(const std::string& url, const std::string& path) {
    InitCurlOnce();
    if (auto e = platform::CheckPathText(path)) return e;
    FilePtr out(fopen(path.c_str(), "wb"), fclose);
    if (!out) return "open " + path + ": " + platform::SystemErrorText(errno);
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return "cannot start a transfer";
    char reason[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "https,http,file");
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "https");  // never redirected to a local file
    curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, WriteToFile);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, out.get());
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, reason);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    CURLcode rc = curl_easy_perform(curl.get());
    if (rc != CURLE_OK) return reason[0] ? std::string(reason) : std::string(curl_easy_strerror(rc));
    if (fflush(out.get()) != 0) return "write " + path + ": " + platform::SystemErrorText(errno);
    return {};
}

Result<std::string> FileSha256(const std::string& path) {
    FilePtr in(fopen(path.c_str(), "rb"), fclose);
    if (!in) return Result<std::string>::failure("open " + path + ": " + platform::SystemErrorText(errno));
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> sha(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(sha.get(), EVP_sha256(), nullptr);
    char buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, in.get())) > 0;) EVP_DigestUpdate(sha.get(), buf, n);
    if (ferror(in.get())) return Result<std::string>::failure("read " + path + ": " + platform::SystemErrorText(errno));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(sha.get(), digest, &len);
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned i = 0; i < len; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

}  // namespace penvara::soft
