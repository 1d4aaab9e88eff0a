#pragma once
// Errors as values: an empty text means success, anything else is the error's exact text.
#include <string>
#include <utility>

namespace penvara {

struct Error {
    std::string text;

    Error() = default;
    Error(std::string t) : text(std::move(t)) {}  // NOLINT: implicit on purpose, `return "..."` reads well
    Error(const char* t) : text(t) {}             // NOLINT
    bool Ok() const { return text.empty(); }
    explicit operator bool() const { return !text.empty(); }
};

// A value or an error, never both: a failure holds the default value. Something that has a value
// and an error at once (a program's output and how it ended) gets a type of its own.
template <class T>
struct Result {
    T value{};
    Error error;

    Result() = default;
    Result(T v) : value(std::move(v)) {}  // NOLINT
    static Result Failure(Error e) {
        Result r;
        r.error = std::move(e);
        return r;
    }
    bool Ok() const { return error.Ok(); }
};

}  // namespace penvara
