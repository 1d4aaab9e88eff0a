/*
 * Checks a new account's name, reads its password and stores the account with the password hashed.
 * AddUser tests the name before it opens the store, so a refused name never reaches the database.
 * Prompts go to standard error, which leaves standard output free of them.
 */
#include "notes_service/add_user.hpp"

#include <termios.h>
#include <unistd.h>

#include <iostream>

#include "notes_service/notes_store.hpp"
#include "notes_service/secrets.hpp"

namespace penvara::notes {
namespace {

constexpr size_t kUsernameLimit = 64;

// One line from the terminal with echo off.
std::string AskHidden(std::istream& in, const char* prompt) {
    std::cerr << prompt << std::flush;
    termios old{};
    // Fails when standard input is no terminal; its settings are then neither changed nor
    // restored.
    const bool restore = tcgetattr(STDIN_FILENO, &old) == 0;
    if (restore) {
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH also discards unread input, so keys pressed before the prompt do not end up in
        // the password.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    std::getline(in, line);
    if (restore) tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    std::cerr << "\n";
    return line;
}

}  // namespace

Error CheckUsername(const std::string& name) {
    if (name.empty() || name.size() > kUsernameLimit)
        return "invalid user name: expected 1 to " + std::to_string(kUsernameLimit) + " bytes";
    // Unsigned, because the bytes of non-ASCII UTF-8 letters would be negative in a signed char
    // and count as control characters.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f) return "invalid user name: contains a control character";
    if (name.front() == ' ' || name.back() == ' ') return "invalid user name: begins or ends with a blank";
    return {};
}

Result<std::string> ReadNewPassword(std::istream& in, bool terminal) {
    std::string password;
    if (terminal) {
        password = AskHidden(in, "Password: ");
        if (AskHidden(in, "Repeat password: ") != password) return Result<std::string>::Failure("passwords differ");
    } else {
        std::getline(in, password);
        // getline removes only the LF, so a line ending in CR LF would otherwise leave a CR in the
        // password.
        if (!password.empty() && password.back() == '\r') password.pop_back();
    }
    if (password.empty()) return Result<std::string>::Failure("password must not be empty");
    return password;
}

Error AddUser(const std::string& database, const std::string& name, const std::string& password) {
    if (Error e = CheckUsername(name)) return e;
    auto store = NotesStore::Open(database);
    if (!store.Ok()) return store.error;
    return store.value->AddUser(name, HashPassword(password));
}

}  // namespace penvara::notes
