#pragma once
// A connection to a PostgreSQL server through libpq.
#include <memory>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "notes_service/database.hpp"

namespace penvara::notes {

// A "postgresql://" or "postgres://" address, or a libpq "key=value" connection string; anything else is
// taken for the path of a SQLite file.
bool IsPostgresAddress(std::string_view address);

Result<std::unique_ptr<Connection>> OpenPostgres(const std::string& address);

}  // namespace penvara::notes
