// The image folder's index as found on disk: any text gives an index, and an index survives being written.
#include <cstdint>
#include <string>

#include "filemanager/images_index.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto index = penvara::ParseImagesIndex(text);
    FUZZ_REQUIRE(!index.nullWhenEmpty || index.images.empty(), "a list that was given is kept as a list");
    const auto again = penvara::ParseImagesIndex(penvara::FormatImagesIndex(index));
    FUZZ_REQUIRE(again.images == index.images && again.nullWhenEmpty == index.nullWhenEmpty,
                 "a saved index loads as it was");
    return 0;
}
