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
struct Convert;  // specialised per type: Read(json, out) -> bool, Write(value) -> json, Ts() -> type name

template <>
struct Convert<std::string> {
    static bool Read(Json& j, std::string& out) {
        if (!j.is_string()) return false;
        out = std::move(j.get_ref<std::string&>());
        return true;
    }
    static Json Write(const std::string& v) { return v; }
    static std::string Ts() { return "string"; }
    static std::string Expected() { return "a string"; }
};

template <>
struct Convert<std::int64_t> {
    static bool Read(const Json& j, std::int64_t& out) { return ReadStrict(j, out); }
    static Json Write(std::int64_t v) { return v; }
    static std::string Ts() { return "number"; }
    static std::string Expected() { return "an integer"; }
};

template <>
struct Convert<bool> {
    static bool Read(const Json& j, bool& out) { return ReadStrict(j, out); }
    static Json Write(bool v) { return v; }
    static std::string Ts() { return "boolean"; }
    static std::string Expected() { return "true or false"; }
};

template <class T>
struct Convert<std::vector<T>> {
    // null reads as an empty list, as a list parameter the page leaves out would.
    static bool Read(Json& j, std::vector<T>& out) {
        if (j.is_null()) return out.clear(), true;
        if (!j.is_array()) return false;
        out.assign(j.size(), T{});
        for (size_t i = 0; i < j.size(); ++i)
            if (!Convert<T>::Read(j[i], out[i])) return false;
        return true;
    }
    static Json Write(const std::vector<T>& v) {
        Json out = Json::array();
        for (const auto& item : v) out.push_back(Convert<T>::Write(item));
        return out;
    }
    static std::string Ts() { return Convert<T>::Ts() + "[]"; }
    static std::string Expected() { return "a list whose items are each " + Convert<T>::Expected(); }
};

// A list or record the method may leave absent; absent crosses as null.
template <class T>
struct Convert<std::optional<T>> {
    static Json Write(const std::optional<T>& v) { return v ? Convert<T>::Write(*v) : Json(nullptr); }
    static std::string Ts() { return Convert<T>::Ts() + " | null"; }
};

}  // namespace penvara::bridge
