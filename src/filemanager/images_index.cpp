/*
 * Turns the images index from JSON text into records and back, and reads and replaces the file
 * that holds it. A load goes from file text through the parsed document into records; a save
 * formats the records and swaps the file's contents. Parsing is all or nothing: one known field of
 * the wrong type gives back an empty index. Neither load nor save takes ImagesIndexLock, so the
 * caller must hold it across both.
 */
#include "filemanager/images_index.hpp"

#include <strings.h>

#include <nlohmann/json.hpp>

#include "common/json_reader.hpp"
#include "common/json_text.hpp"
#include "common/strict_json.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"

namespace penvara {
namespace {

using Json = nlohmann::json;

// Keys match without regard to case, as the other JSON files of the program are read.
bool Is(const std::string& key, const char* name) { return strcasecmp(key.c_str(), name) == 0; }

// A null leaves the field at its zero value; a value of another type spoils the index.
template <class T>
bool ReadField(const Json& v, T& out) {
    return v.is_null() || ReadStrict(v, out);
}

bool ReadRecord(const Json& j, ImageRecord& r) {
    // A null element still takes a place in the list: [null] loads as one record with empty
    // strings and zeros.
    if (j.is_null()) return true;
    if (!j.is_object()) return false;
    for (const auto& [key, v] : j.items()) {
        // An unknown key passes, so extra fields do not spoil the index, but the next save drops
        // them because FormatImagesIndex writes these five alone.
        bool ok = Is(key, "fileName")   ? ReadField(v, r.fileName)
                  : Is(key, "title")    ? ReadField(v, r.title)
                  : Is(key, "refCount") ? ReadField(v, r.refCount)
                  : Is(key, "size")     ? ReadField(v, r.size)
                  : Is(key, "addedAt")  ? ReadField(v, r.addedAt)
                                        : true;
        if (!ok) return false;
    }
    return true;
}

bool ReadIndex(const Json& doc, ImagesIndex& index) {
    if (doc.is_null()) return true;
    if (!doc.is_object()) return false;
    for (const auto& [key, list] : doc.items()) {
        if (!Is(key, "images")) continue;
        if (list.is_null()) continue;
        if (!list.is_array()) return false;
        index.nullWhenEmpty = false;
        // Sized up front so that each element fills its own slot; assign also clears records left
        // by an earlier key that differs only in case.
        index.images.assign(list.size(), ImageRecord{});
        for (size_t i = 0; i < list.size(); ++i)
            if (!ReadRecord(list[i], index.images[i])) return false;
    }
    return true;
}

std::string IndexPath(const std::string& imagesDir) { return platform::JoinPath(imagesDir, kImagesIndexName); }

}  // namespace

std::string FormatImagesIndex(const ImagesIndex& index) {
    nlohmann::ordered_json list = nullptr;
    if (!index.images.empty() || !index.nullWhenEmpty) list = nlohmann::ordered_json::array();
    for (const auto& r : index.images) {
        nlohmann::ordered_json rec;
        rec["fileName"] = r.fileName;
        rec["title"] = r.title;
        rec["refCount"] = r.refCount;
        rec["size"] = r.size;
        rec["addedAt"] = r.addedAt;
        list.push_back(std::move(rec));
    }
    nlohmann::ordered_json doc;
    doc["images"] = std::move(list);
    return IndentedJson(doc);
}

ImagesIndex ParseImagesIndex(const std::string& text) {
    auto doc = ReadJson<Json>(text);
    ImagesIndex index{{}, /*nullWhenEmpty=*/true};  // no list at all, until the text gives one
    // Returns a fresh index rather than the half-filled one. Its nullWhenEmpty is false, so
    // damaged text is written back as [] and not as null.
    if (!doc.Ok() || !ReadIndex(doc.value, index)) return ImagesIndex{};
    return index;
}

Result<ImagesIndex> LoadImagesIndex(const std::string& imagesDir) {
    const std::string path = IndexPath(imagesDir);
    auto text = platform::ReadFileIfPresent(path);
    if (!text.Ok()) return Result<ImagesIndex>::Failure(text.error);
    return text.value ? ParseImagesIndex(*text.value) : ImagesIndex{};
}

Error SaveImagesIndex(const std::string& imagesDir, const ImagesIndex& index) {
    return platform::ReplaceFileContents(IndexPath(imagesDir), FormatImagesIndex(index));
}

std::mutex& ImagesIndexLock() {
    // One mutex serves every image folder. It is not recursive, so a thread that holds it must not
    // lock it again.
    static std::mutex mu;
    return mu;
}

}  // namespace penvara
