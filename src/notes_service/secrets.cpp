/*
 * Wraps libsodium's password hashing and random numbers, each behind EnsureSodium, and digests
 * tokens with the platform's SHA-256.
 */
#include "notes_service/secrets.hpp"

#include <sodium.h>

#include <stdexcept>

#include "platform/random_token.hpp"
#include "platform/sha256.hpp"

namespace penvara::notes {
namespace {

void EnsureSodium() {
    // sodium_init returns 1 when already initialised, so only a negative value is a failure. The
    // result is kept, so after a failure each later call throws again.
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("libsodium could not be initialised");
}

// A hash of a password nobody has, checked in place of an unknown user's.
const std::string& DecoyHash() {
    static const std::string hash = HashPassword(platform::RandomToken());
    return hash;
}

}  // namespace

std::string HashPassword(std::string_view password) {
    EnsureSodium();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("password hashing ran out of memory");
    // The string carries its own salt and cost settings, so verifying needs nothing else stored.
    return out;
}

bool PasswordMatches(const std::string& hash, std::string_view password) {
    EnsureSodium();
    const std::string& checked = hash.empty() ? DecoyHash() : hash;
    const bool match = crypto_pwhash_str_verify(checked.c_str(), password.data(), password.size()) == 0;
    // A match against the decoy must not count, so an empty hash is refused whatever the
    // verification said.
    return match && !hash.empty();
}

unsigned RandomBelow(unsigned bound) {
    EnsureSodium();
    return randombytes_uniform(bound);
}

std::string TokenDigest(std::string_view token) { return platform::Sha256Hex(token); }

}  // namespace penvara::notes
