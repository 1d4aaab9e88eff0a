#pragma once
// How C++ parameter and result types cross the bridge as JSON, and how the page's bindings name them.
// Conversions are strict: a value that is not exactly of the parameter's JSON type does not convert.
// Reading may move out of the JSON value (the arguments are the call's own), so a large text is never
// copied on its way to the method.
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/strict_json.hpp"

namespace penvara::bridge {

using Json = nlohmann::ordered_json;

template <class T, class = void>
struct Convert;  // specialised per type: read(json, out) -> bool, write(value) -> json, ts() -> type name

template <>
struct Convert<std::string> {
    static bool read(Json& j, std::string& out) {
        if (!j.is_string()) return false;
        out = std::move(j.get_ref<std::string&>());
        return true;
    }
    static Json write(const std::string& v) { return v; }
    static std::string ts() { return "string"; }
    static std::string expected() { return "a string"; }
};

template <>
struct Convert<std::int64_t> {
    static bool read(const Json& j, std::int64_t& out) { return ReadStrict(j, out); }
    static Json write(std::int64_t v) { return v; }
    static std::string ts() { return "number"; }
    static std::string expected() { return "an integer"; }
};

template <>
struct Convert<bool> {
    static bool read(const Json& j, bool& out) { return ReadStrict(j, out); }
    static Json write(bool v) { return v; }
    static std::string ts() { return "boolean"; }
    static std::string expected() { return "true or false"; }
};

template <class T>
struct Convert<std::vector<T>> {
    // null reads as an empty list, as a list parameter the page leaves out would.
    static bool read(Json& j, std::vector<T>& out) {
        if (j.is_null()) return out.clear(), true;
        if (!j.is_array()) return false;
        out.assign(j.size(), T{});
        for (size_t i = 0; i < j.size(); ++i)
            if (!Convert<T>::read(j[i], out[i])) return false;
        return true;
    }
    static Json write(const std::vector<T>& v) {
        Json out = Json::array();
        for (const auto& item : v) out.push_back(Convert<T>::write(item));
        return out;
    }
    static std::string ts() { return Convert<T>::ts() + "[]"; }
    static std::string expected() { return "a list whose items are each " + Convert<T>::expected(); }
};

// A list or record the method may leave absent; absent crosses as null.
template <class T>
struct Convert<std::optional<T>> {
    static Json write(const std::optional<T>& v) { return v ? Convert<T>::write(*v) : Json(nullptr); }
    static std::string ts() { return Convert<T>::ts() + " | null"; }
};

}  // namespace penvara::bridge
