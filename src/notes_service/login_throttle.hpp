#pragma once
// Slows down guessing: after a few failed logins from one address, or for one user name, each further
// attempt must wait twice as long as the one before (up to a minute) after the last failure. An attempt
// is counted as failed when it starts, under one lock with the check, so attempts sent all at once are
// counted as one after the other; once checked it is settled: a failure restarts the wait from its end,
// a success forgets the failures of its address and name, and an attempt that could not be checked gives
// its count back. Failures are forgotten a quarter of an hour after the last one. The counts live in the
// database, so every instance on it counts the same guesser, and a restart forgets nothing.
#include <chrono>
#include <string>

#include "notes_service/notes_store.hpp"

namespace penvara::notes {

class LoginThrottle {
public:
    // Wall-clock time, since instances on several machines compare it.
    using Clock = std::chrono::system_clock;

    explicit LoginThrottle(NotesStore& store) : store_(store) {}
    // Whole seconds the address or the name must still wait before its next attempt, and 0 when the
    // attempt may go ahead: it is then counted as a failure until Succeeded or Withdrawn.
    int Reserve(const std::string& address, const std::string& username, Clock::time_point now);
    void Failed(const std::string& address, const std::string& username, Clock::time_point now);
    void Succeeded(const std::string& address, const std::string& username);
    void Withdrawn(const std::string& address, const std::string& username);

private:
    NotesStore& store_;
};

}  // namespace penvara::notes
