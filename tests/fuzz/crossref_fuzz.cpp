// The cross-reference filter's standard input: the JSON document the converter hands it.
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>

#include <nlohmann/json.hpp>

#include "crossref/crossref.hpp"
#include "fuzz_check.hpp"

namespace {

// Warnings are of no interest here; writing them still runs.
struct Discard : std::streambuf {
    int overflow(int c) override { return c; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    Discard discard;
    std::ostream warnings(&discard);
    const auto result = crossref::Run(input, warnings);
    if (!result.error.empty()) {
        FUZZ_REQUIRE(result.output.empty(), "a refused document gives no output");
        return 0;
    }
    const auto doc = nlohmann::json::parse(result.output, nullptr, false);
    FUZZ_REQUIRE(doc.is_object() && doc.contains("blocks") && doc.contains("pandoc-api-version"),
                 "the output is a document");
    return 0;
}
