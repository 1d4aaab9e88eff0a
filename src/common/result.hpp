#pragma once
// Errors as values: an empty text means success, anything else is the error's exact text.
#include <string>
#include <utility>

namespace penvara {

struct Error {
    std::string text;

    Error() = default;
    Error(std::string t) : text(std::move(t)) {}  // NOLINT: implicit on purpose, `return "..."` reads well
    Error(const char* t) : text(t) {}              // NOLINT
    bool ok() const { return text.empty(); }
    explicit operator bool() const { return !text.empty(); }
};

// A value together with an error; when the error is set the value is meaningless.
template <class T>
struct Result {
    T value{};
    Error error;

    Result() = default;
    Result(T v) : value(std::move(v)) {}  // NOLINT
    Result(T v, Error e) : value(std::move(v)), error(std::move(e)) {}
    static Result failure(Error e) { return Result(T{}, std::move(e)); }
    bool ok() const { return error.ok(); }
};

}  // namespace penvara
