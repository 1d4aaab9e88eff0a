#pragma once
// Slows down guessing. Failed logins are counted per client address and per account: after five, each
// further attempt must wait twice as long as the one before (up to a minute) after the last failure. An
// attempt is counted when it starts, under one lock with the check, so attempts sent all at once are
// counted one after the other; once checked it is settled: a failure restarts the wait from its end, a
// success forgets the failures of its address and account, and an attempt that could not be checked gives
// its count back. Failures are forgotten a quarter of an hour after the last one. The counts live in the
// database, so every instance on it counts the same guesser, and a restart forgets nothing.
//
// Only the address's count keeps an attempt from being checked. A wrong picture code counts against the
// address alone, and the account's count only turns a wrong password's refusal into a wait: so whoever
// knows a user's name cannot lock its owner out, from any number of addresses.
#include <chrono>
#include <string>

#include "notes_service/notes_store.hpp"

namespace penvara::notes {

class LoginThrottle {
public:
    // Wall-clock time, since instances on several machines compare it.
    using Clock = std::chrono::system_clock;

    explicit LoginThrottle(NotesStore& store) : store_(store) {}

    // Before anything is checked: whole seconds the address must still wait, and 0 when the attempt may
    // go ahead; it is then counted as a failure of the address until settled.
    int ReserveAddress(const std::string& address, Clock::time_point now);
    // The picture code was wrong: the address's wait starts again from `now`.
    void PictureCodeFailed(const std::string& address, Clock::time_point now);
    // Once the picture code is right: whole seconds the account must still wait, and 0 when the attempt is
    // counted as a failure of the account too. The password is checked either way.
    int ReserveAccount(const std::string& username, Clock::time_point now);
    // The password was wrong: the waits of the address and, when it was counted, the account start again.
    void PasswordFailed(const std::string& address, const std::string& username, bool accountCounted,
                        Clock::time_point now);
    // The password could not be checked: the attempt's counts are given back.
    void Withdrawn(const std::string& address, const std::string& username, bool accountCounted);
    void Succeeded(const std::string& address, const std::string& username);

private:
    int Reserve(const std::string& key, Clock::time_point now);

    NotesStore& store_;
};

}  // namespace penvara::notes
