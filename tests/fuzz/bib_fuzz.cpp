// A BibTeX file as the user has it, through to the JSON text the page parses.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz_check.hpp"
#include "soft/bib_refs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto refs = penvara::soft::ParseBibReferences(text);
    const std::string json = penvara::soft::BibRefsJson(refs);

    // The text travels inside the bridge's reply, which replaces bytes that are not UTF-8; the page then
    // parses it, and must find every entry.
    using Json = nlohmann::json;
    const std::string delivered =
        Json::parse(Json(json).dump(-1, ' ', false, Json::error_handler_t::replace)).get<std::string>();
    const Json page = Json::parse(delivered, nullptr, false);
    FUZZ_REQUIRE(page.is_array() && page.size() == refs.size(), "the page reads one object per entry");
    for (std::size_t i = 0; i < refs.size(); ++i) {
        FUZZ_REQUIRE(page[i].is_object() && page[i].size() == 7, "an entry has its seven keys");
        const auto fields = page[i].find("fields");
        FUZZ_REQUIRE(fields != page[i].end() && fields->size() == refs[i].fields.size(), "every field arrives");
    }
    return 0;
}
