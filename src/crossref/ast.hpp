#pragma once
// Small helpers over pandoc's JSON document: building elements, reading their parts with shape checks,
// and the list of element names this filter knows.
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace crossref {

using Json = nlohmann::ordered_json;

// A document that does not have the shape pandoc writes; reported to the user, never a crash.
struct BadDocument : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The element's tag ("Para", "Str", ...), or "" for a JSON value that is no element.
std::string Tag(const Json& node);
// Throws BadDocument for an element name this filter does not know.
void CheckKnown(const std::string& tag);

// The element's contents, checked to be of the given kind.
Json& Contents(Json& element);
Json& Part(Json& element, size_t index);  // contents[index] of an element whose contents are an array
Json& Array(Json& value, const char* what);
Json& At(Json& list, size_t index, const char* what);  // list[index], checked
std::string& String(Json& value, const char* what);

Json Str(const std::string& text);
Json Space();
// The text as Str and Space elements, split at blanks the way the reader does.
Json TextInlines(const std::string& text);
Json Attr(const std::string& id);

// The plain text of inlines or of a metadata value.
std::string Stringify(const Json& node);

}  // namespace crossref
