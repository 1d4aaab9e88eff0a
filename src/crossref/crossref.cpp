#include "crossref/crossref.hpp"

#include <nlohmann/json.hpp>

namespace crossref {

Outcome Run(const std::string& inputJson, std::ostream&) {
    auto doc = nlohmann::json::parse(inputJson, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return {"", "input is not a pandoc JSON document"};
    return {doc.dump(), ""};
}

}  // namespace crossref
