#pragma once
// A connection to a SQLite database file.
#include <memory>
#include <string>

#include "common/result.hpp"
#include "notes_service/database.hpp"

namespace penvara::notes {

// Opens (creating when missing) the file in WAL mode with foreign keys on.
Result<std::unique_ptr<Connection>> OpenSqlite(const std::string& path);

}  // namespace penvara::notes
