#pragma once
// The images index "images.json" in the image folder: one record per stored image.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace penvara {

inline constexpr const char* kImagesFolderName = "imgs";
inline constexpr const char* kImagesIndexName = "images.json";

struct ImageRecord {
    std::string fileName;
    std::string title;
    std::int64_t refCount = 0;
    std::int64_t size = 0;
    std::string addedAt;

    bool operator==(const ImageRecord&) const = default;
};

struct ImagesIndex {
    std::vector<ImageRecord> images;
    // A list that was built afresh is written as null when it ended up empty; a list written back as
    // it was loaded keeps its form ([] stays [], null stays null).
    bool nullWhenEmpty = false;
};

// The file's text: two-space indent, keys in record order, no final line end.
std::string FormatImagesIndex(const ImagesIndex& index);
// The index in a text; anything that is not a valid index gives an empty list.
ImagesIndex ParseImagesIndex(const std::string& text);

// Reads the index of the image folder; a missing or damaged file gives an empty list, any other read
// failure is returned.
Result<ImagesIndex> LoadImagesIndex(const std::string& imagesDir);
// Replaces the index file in one step (temporary file, then rename), so no reader and no crash ever
// sees it half-written. The folder is not created.
Error SaveImagesIndex(const std::string& imagesDir, const ImagesIndex& index);

// Held across every read-change-write of an index in this process, so no writer loses another's change.
std::mutex& ImagesIndexLock();

}  // namespace penvara
