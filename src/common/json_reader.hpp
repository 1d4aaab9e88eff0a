#pragma once
// The one reader for JSON that comes from outside the program (bridge requests, the settings file, the
// images index, replies of other services). It refuses nesting deeper than kMaxJsonDepth while parsing,
// before a value that deep exists: the parser itself does not recurse, but copying a value does, and a
// request of a few hundred kilobytes could otherwise nest deep enough to overflow the stack. Strings are
// moved out of the parser instead of copied, so a large one is held once.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.hpp"

namespace penvara {

inline constexpr std::size_t kMaxJsonDepth = 512;
inline constexpr const char* kJsonTooDeep = "JSON nests deeper than 512 levels";
inline constexpr const char* kJsonInvalid = "not valid JSON";

namespace detail {

// Builds the value from the parser's events; an object or array opened deeper than the limit ends parsing.
template <class J>
class JsonBuilder {
public:
    using String = typename J::string_t;

    // The parser calls these by the names it defines.
    // NOLINTBEGIN(readability-identifier-naming)
    bool null() { return Value(nullptr); }
    bool boolean(bool v) { return Value(v); }
    bool number_integer(typename J::number_integer_t v) { return Value(v); }
    bool number_unsigned(typename J::number_unsigned_t v) { return Value(v); }
    bool number_float(typename J::number_float_t v, const String&) { return Value(v); }
    bool string(String& v) { return Value(std::move(v)); }  // the parser clears its buffer before reuse
    bool binary(typename J::binary_t& v) { return Value(J::binary(std::move(v))); }
    bool start_object(std::size_t) { return Open(J::object()); }
    bool start_array(std::size_t) { return Open(J::array()); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }
    bool key(String& k) {
        slot_ = &(*open_.back())[std::move(k)];
        return true;
    }
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception&) {
        return false;
    }
    // NOLINTEND(readability-identifier-naming)

    bool TooDeep() const { return tooDeep_; }
    J Take() { return std::move(root_); }

private:
    bool Value(J&& v) {
        Put(std::move(v));
        return true;
    }
    // Where the next value goes: the root, the end of the open array, or the open object's last key.
    J* Put(J&& v) {
        if (open_.empty()) return &(root_ = std::move(v));
        J& parent = *open_.back();
        if (parent.is_array()) {
            auto& items = parent.template get_ref<typename J::array_t&>();
            items.push_back(std::move(v));
            return &items.back();
        }
        return &(*slot_ = std::move(v));
    }
    bool Open(J&& container) {
        if (open_.size() >= kMaxJsonDepth) {
            tooDeep_ = true;
            return false;
        }
        open_.push_back(Put(std::move(container)));
        return true;
    }
    bool Close() {
        open_.pop_back();
        return true;
    }

    J root_;
    std::vector<J*> open_;  // the objects and arrays not closed yet, outermost first
    J* slot_ = nullptr;
    bool tooDeep_ = false;
};

}  // namespace detail

// The value of `text`, or kJsonTooDeep / kJsonInvalid.
template <class J = nlohmann::json>
Result<J> ReadJson(std::string_view text) {
    detail::JsonBuilder<J> builder;
    if (J::sax_parse(text, &builder)) return builder.Take();
    return Result<J>::Failure(builder.TooDeep() ? kJsonTooDeep : kJsonInvalid);
}

}  // namespace penvara
