/*
 * Computes SHA-256 through OpenSSL's digest interface. One streaming object serves both helpers:
 * bytes go in through Update in order, and HexDigest closes the calculation, so it comes last and
 * once.
 */
#include "platform/sha256.hpp"

#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>

#include "common/hex.hpp"
#include "platform/files.hpp"
#include "platform/private_temp.hpp"

namespace penvara::platform {

// Defined here so that the header needs no OpenSSL types; the destructor is defaulted below, where
// this type is complete.
struct Sha256::State {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), EVP_MD_CTX_free};
};

Sha256::Sha256() : state_(std::make_unique<State>()) { EVP_DigestInit_ex(state_->ctx.get(), EVP_sha256(), nullptr); }
Sha256::~Sha256() = default;

void Sha256::Update(std::string_view bytes) { EVP_DigestUpdate(state_->ctx.get(), bytes.data(), bytes.size()); }

std::string Sha256::HexDigest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(state_->ctx.get(), digest, &len);
    return HexLower(digest, len);
}

std::string Sha256Hex(std::string_view bytes) {
    Sha256 sha;
    sha.Update(bytes);
    return sha.HexDigest();
}

Result<std::string> FileSha256(const std::string& path) {
    auto fd = OpenRegularFile(path);
    if (!fd.Ok()) return Result<std::string>::Failure(fd.error);
    Sha256 sha;
    char buf[65536];
    ssize_t n;
    // A read may return fewer bytes than asked, so only 0 means the end. An interrupted read is
    // repeated; another error leaves n negative for the check below.
    while ((n = read(fd.value, buf, sizeof buf)) != 0) {
        if (n > 0) sha.Update(std::string_view(buf, static_cast<size_t>(n)));
        else if (errno != EINTR) break;
    }
    int err = n < 0 ? errno : 0;
    close(fd.value);
    if (err) return Result<std::string>::Failure("read " + path + ": " + SystemErrorText(err));
    return sha.HexDigest();
}

}  // namespace penvara::platform
