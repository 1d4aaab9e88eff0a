#pragma once
// The notes service's command line: serve (the default) or add a user.
#include <string>
#include <vector>

#include "common/result.hpp"
#include "notes_service/notes_server.hpp"

namespace penvara::notes {

extern const char* const kNotesUsage;

struct NotesCommand {
    enum class Kind { Serve, AddUser, Help } kind = Kind::Serve;
    ServerOptions options;  // options.database is empty when not given
    std::string username;   // for AddUser
};

Result<NotesCommand> ParseNotesCommandLine(const std::vector<std::string>& args);

}  // namespace penvara::notes
