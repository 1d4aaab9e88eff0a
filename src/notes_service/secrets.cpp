#include "notes_service/secrets.hpp"

#include <sodium.h>

#include <stdexcept>

namespace penvara::notes {
namespace {

void EnsureSodium() {
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("libsodium could not be initialised");
}

std::string Hex(const unsigned char* bytes, size_t size) {
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, size);
    hex.pop_back();
    return hex;
}

// A hash of a password nobody has, checked in place of an unknown user's.
const std::string& DecoyHash() {
    static const std::string hash = HashPassword(RandomToken());
    return hash;
}

}  // namespace

std::string HashPassword(std::string_view password) {
    EnsureSodium();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("password hashing ran out of memory");
    return out;
}

bool PasswordMatches(const std::string& hash, std::string_view password) {
    EnsureSodium();
    const std::string& checked = hash.empty() ? DecoyHash() : hash;
    const bool match = crypto_pwhash_str_verify(checked.c_str(), password.data(), password.size()) == 0;
    return match && !hash.empty();
}

std::string RandomToken() {
    EnsureSodium();
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    return Hex(bytes, sizeof bytes);
}

unsigned RandomBelow(unsigned bound) {
    EnsureSodium();
    return randombytes_uniform(bound);
}

std::string TokenDigest(std::string_view token) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(token.data()), token.size());
    return Hex(digest, sizeof digest);
}

bool SameSecret(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    return a.empty() || sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace penvara::notes
