#pragma once
// The table of bound methods: full name ("filemanager.FileManager.ListDir") to an invoker that converts
// the JSON arguments, runs the method and turns its result into JSON or an error text.
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "bridge/convert.hpp"
#include "common/result.hpp"

namespace penvara::bridge {

// What a bound method answered: its value as JSON, or its error text.
struct CallReply {
    Json value;         // the result; null for a method that returns only an error
    std::string error;  // non-empty: the call failed with exactly this text and `value` is dropped
};

struct MethodInfo {
    std::string fullName;
    std::vector<std::string> paramNames;
    std::vector<std::string> paramTypes;  // TypeScript names, for the page's bindings
    std::string resultType;
};

using Invoker = std::function<CallReply(Json& args)>;  // may move out of the arguments

namespace detail {

template <class R>
struct ResultShape {  // a plain value
    static CallReply Reply(R&& r) { return {Convert<R>::Write(r), ""}; }
    static std::string Ts() { return Convert<R>::Ts(); }
};
template <>
struct ResultShape<void> {
    static std::string Ts() { return "void"; }
};
template <>
struct ResultShape<Error> {
    static CallReply Reply(Error&& e) { return {nullptr, std::move(e.text)}; }
    static std::string Ts() { return "void"; }
};
template <class T>
struct ResultShape<Result<T>> {
    static CallReply Reply(Result<T>&& r) {
        if (!r.error.Ok()) return {nullptr, std::move(r.error.text)};  // the value never reaches the page
        return {Convert<T>::Write(r.value), ""};
    }
    static std::string Ts() { return Convert<T>::Ts(); }
};

template <class... A, size_t... I>
std::string ReadArgs(const std::string& name, Json& args, std::tuple<A...>& out, std::index_sequence<I...>) {
    std::string error;
    [[maybe_unused]] auto readOne = [&](auto& slot, size_t index) {
        using T = std::decay_t<decltype(slot)>;
        if (error.empty() && !Convert<T>::Read(args[index], slot))
            error = "argument " + std::to_string(index + 1) + " of " + name + " must be " + Convert<T>::Expected();
    };
    (readOne(std::get<I>(out), I), ...);
    return error;
}

}  // namespace detail

class Registry {
public:
    // Binds obj.method under its full name; paramNames are the names the page's binding uses.
    template <class Obj, class R, class... A>
    void Bind(const std::string& fullName, Obj& obj, R (Obj::*method)(A...), std::vector<std::string> paramNames) {
        using Args = std::tuple<std::decay_t<A>...>;
        MethodInfo info{
            fullName, std::move(paramNames), {Convert<std::decay_t<A>>::Ts()...}, detail::ResultShape<R>::Ts()};
        Add(std::move(info), [fullName, &obj, method](Json& args) -> CallReply {
            constexpr size_t kArity = sizeof...(A);
            if (!args.is_array() || args.size() != kArity)
                return {nullptr, fullName + " takes " + std::to_string(kArity) + " argument" +
                                     (kArity == 1 ? "" : "s") + ", got " +
                                     std::to_string(args.is_array() ? args.size() : 0)};
            Args values;
            if (auto e = detail::ReadArgs(fullName, args, values, std::index_sequence_for<A...>{}); !e.empty())
                return {nullptr, e};
            if constexpr (std::is_void_v<R>) {
                std::apply([&](auto&... v) { (obj.*method)(std::move(v)...); }, values);
                return {nullptr, ""};
            } else {
                return detail::ResultShape<R>::Reply(
                    std::apply([&](auto&... v) { return (obj.*method)(std::move(v)...); }, values));
            }
        });
    }

    void Add(MethodInfo info, Invoker invoker);
    // Runs the named method; an unknown name fails without running anything.
    CallReply Call(const std::string& fullName, Json args) const;
    const std::vector<MethodInfo>& Methods() const { return methods_; }

private:
    std::map<std::string, Invoker> invokers_;
    std::vector<MethodInfo> methods_;
};

}  // namespace penvara::bridge
