#pragma once
// Passwords through libsodium, and the digests sessions are stored under.
#include <string>
#include <string_view>

namespace penvara::notes {

// Argon2id at libsodium's interactive cost, in its self-describing string form.
std::string HashPassword(std::string_view password);
// Takes as long for an unknown user (empty hash) as for a wrong password, so the time of a refusal
// does not tell which names exist.
bool PasswordMatches(const std::string& hash, std::string_view password);

// A uniformly random number below `bound`.
unsigned RandomBelow(unsigned bound);
// SHA-256 of the text as lower-case hex; sessions are stored under this, never under the token itself.
std::string TokenDigest(std::string_view token);
}  // namespace penvara::notes
