#pragma once
// The tables of the notes service and their numbered versions. Each step takes the schema from one
// version to the next; a database is brought up to date in one transaction when it is opened, so an
// instance either sees the whole new schema or the old one untouched.
#include "common/result.hpp"
#include "notes_service/database.hpp"

namespace penvara::notes {

// The version this program writes and understands.
int CurrentSchemaVersion();

// Applies the missing steps; refuses a database whose schema is newer than this program knows.
Error Migrate(Connection& c);

}  // namespace penvara::notes
