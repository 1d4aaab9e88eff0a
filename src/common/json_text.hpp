#pragma once
// The one writer for the JSON files the program keeps: two-space indent, one blank after each colon,
// <, >, & and U+2028/U+2029 escaped as \u003c \u003e \u0026 \u2028 \u2029, other non-ASCII as it is,
// no final line end.
#include <string>

#include <nlohmann/json.hpp>

namespace penvara {

std::string IndentedJson(const nlohmann::ordered_json& value);

}  // namespace penvara
