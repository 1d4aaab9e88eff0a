#include "soft/download.hpp"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>

#include "common/hex.hpp"
#include "platform/files.hpp"
#include "platform/http_get.hpp"

namespace penvara::soft {
namespace {

using FilePtr = std::unique_ptr<FILE, decltype(&fclose)>;

}  // namespace

Error DownloadFile(const std::string& url, const std::string& path) {
    if (auto e = platform::CheckPathText(path)) return e;
    FilePtr out(fopen(path.c_str(), "wb"), fclose);
    if (!out) return "open " + path + ": " + platform::SystemErrorText(errno);
    return platform::HttpDownload(url, out.get());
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
    return HexLower(digest, len);
}

}  // namespace penvara::soft
