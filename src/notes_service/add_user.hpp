#pragma once
// The operator's way of making an account (there is no sign-up over the network).
#include <istream>
#include <string>

#include "common/result.hpp"

namespace penvara::notes {

// A name of 1 to 64 bytes without control characters or surrounding blanks; else the reason.
Error CheckUsername(const std::string& name);

// The password: asked twice without echo on a terminal, else the first line of `in`.
Result<std::string> ReadNewPassword(std::istream& in, bool terminal);

// Hashes the password and stores the account in the database file.
Error AddUser(const std::string& database, const std::string& name, const std::string& password);

}  // namespace penvara::notes
