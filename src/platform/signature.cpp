/*
 * Verifies a detached Ed25519 signature with OpenSSL. The key is decoded and checked first, then
 * the signature's length, and only then is the message verified, so the error names the first step
 * that failed.
 */
#include "platform/signature.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>
#include <vector>

namespace penvara::platform {
namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct ContextDeleter {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

std::vector<unsigned char> FromHex(const std::string& hex) {
    long length = 0;
    unsigned char* raw = OPENSSL_hexstr2buf(hex.c_str(), &length);
    // Text that is not valid hexadecimal gives an empty vector, which the caller's length check
    // turns into the malformed key error.
    if (!raw) return {};
    std::vector<unsigned char> bytes(raw, raw + length);
    OPENSSL_free(raw);
    return bytes;
}

}  // namespace

Error VerifyEd25519(const std::string& message, const std::string& signature, const std::string& publicKeyHex) {
    std::vector<unsigned char> raw = FromHex(publicKeyHex);
    if (raw.size() != 32) return "the update signing key is not a 32-byte Ed25519 key";
    std::unique_ptr<EVP_PKEY, KeyDeleter> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw.data(), raw.size()));
    if (!key) return "the update signing key is not a 32-byte Ed25519 key";
    if (signature.size() != 64) return "the signature is malformed";
    std::unique_ptr<EVP_MD_CTX, ContextDeleter> ctx(EVP_MD_CTX_new());
    // The digest argument stays null because Ed25519 does its own hashing; it also needs the whole
    // message in a single call.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return "cannot check the signature";
    int verdict =
        EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                         reinterpret_cast<const unsigned char*>(message.data()), message.size());
    // OpenSSL returns 1 for a match, 0 for a mismatch and possibly a negative value on other
    // errors, so testing for non-zero would accept failures.
    return verdict == 1 ? Error() : Error("the signature does not match");
}

}  // namespace penvara::platform
