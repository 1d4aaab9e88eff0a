#pragma once
// What a document names on the disk, taken in before the converter runs, so that the converter reads
// only copies this program made in the conversion's private folder:
// - its images, in pandoc's JSON document: each file is read once and judged on that read (a regular
//   file, an image by its extension and its first bytes, at most kMaxImageBytes); a copy takes its place.
//   Anything else keeps its element (a figure keeps its number) but names a file that is not there, so
//   the converter shows its description; it is named in the warnings. Network and data: addresses stay as they are.
// - its bibliographies: regular files of at most kMaxBibliographyBytes.
// A shared document therefore cannot carry the user's other files (keys, /etc/passwd) out in its export,
// and a device or FIFO named as an input cannot hold the conversion.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.hpp"
#include "soft/document_bibliography.hpp"

namespace penvara::soft {

// Prefix of the names, relative to the private folder and never there, that stand for refused images;
// the converter's complaints about them are ours to word.
inline constexpr const char* kRefusedImagePrefix = "penvara-refused-image-";

// Rewrites the Image elements of the document; returns the warnings, in the user's words.
// documentPath: the document's absolute path, whose folder holds its relative images; "" for none.
std::vector<std::string> TakeInImages(nlohmann::json& document, const std::string& documentPath,
                                      const std::string& folder);

// Copies the bibliography files into the folder; the copies' paths, in order.
Result<std::vector<std::string>> TakeInBibliographies(const std::vector<std::string>& paths, const std::string& folder);

}  // namespace penvara::soft
