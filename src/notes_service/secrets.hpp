#pragma once
// Passwords, tokens and their digests, all through libsodium.
#include <string>
#include <string_view>

namespace penvara::notes {

// Argon2id at libsodium's interactive cost, in its self-describing string form.
std::string HashPassword(std::string_view password);
// Takes as long for an unknown user (empty hash) as for a wrong password, so the time of a refusal
// does not tell which names exist.
bool PasswordMatches(const std::string& hash, std::string_view password);

// 32 random bytes as lower-case hex.
std::string RandomToken();
// A uniformly random number below `bound`.
unsigned RandomBelow(unsigned bound);
// SHA-256 of the text as lower-case hex; sessions are stored under this, never under the token itself.
std::string TokenDigest(std::string_view token);
// Equal length and equal bytes, compared in time that depends only on the length.
bool SameSecret(std::string_view a, std::string_view b);

}  // namespace penvara::notes
