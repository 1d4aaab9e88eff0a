// The settings file as found on disk: any text gives a record, and a record survives being written.
#include <cstdint>
#include <string>

#include "config/settings.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto config = penvara::config::DecodeConfig(text);
    FUZZ_REQUIRE(penvara::config::DecodeConfig(penvara::config::EncodeConfig(config)) == config,
                 "a saved record loads as it was");
    return 0;
}
