#pragma once
// The time stamps of notes, in the form the page writes too: ISO 8601 in UTC with milliseconds
// ("2024-05-01T08:30:00.000Z").
#include <string>

namespace penvara::notes {

std::string NowIso();

}  // namespace penvara::notes
