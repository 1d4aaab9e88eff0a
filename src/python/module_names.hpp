#pragma once
// Reading Python's error output: which module it could not import.
#include <string>
#include <string_view>

namespace penvara {

// Removes terminal colour and cursor sequences (ESC "[" digits-and-semicolons letter).
std::string StripAnsi(std::string_view text);

// The module named by "ModuleNotFoundError: No module named 'x'" (or the ImportError form, quoted);
// empty when there is none. The ModuleNotFoundError form wins wherever it stands.
std::string ParseMissingModule(std::string_view text);

}  // namespace penvara
