#pragma once
// A throw-away PostgreSQL server for the tests: initdb in a temporary folder, a free port on loopback,
// stopped at the end, never the machine's own server. ctest starts one for the whole run
// (notes_test_postgres) and names its address file in PENVARA_TEST_POSTGRES; a test program run by
// hand starts its own for its lifetime.
#include <string>

namespace penvara::testing {

// Why the PostgreSQL tests cannot run here (the programs are not installed); empty when they can.
std::string PostgresMissing();

// Starts a server; its "host=... port=... user=..." address, with `folder` (which must not exist)
// holding its data.
std::string StartPostgres(const std::string& folder);
void StopPostgres(const std::string& folder);

// The address of a new, empty database on the run's server (started on first use).
std::string NewPostgresDatabase();

}  // namespace penvara::testing
