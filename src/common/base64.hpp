#pragma once
// Standard Base64 (RFC 4648 alphabet, never the URL-safe one) as the page sends images and files.
#include <functional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace penvara {

std::string EncodeBase64(std::string_view bytes);

// True when nothing but line feeds, carriage returns and spaces is left of the text.
bool Base64IsBlank(std::string_view text);

// Decodes text that may be broken into lines and may or may not carry its trailing padding; line
// feeds, carriage returns and spaces are ignored wherever they stand. A failure reads
// "illegal base64 data at input byte N".
Result<std::string> DecodeBase64(std::string_view text);

// Receives decoded bytes a block at a time, in order.
using ByteSink = std::function<void(std::string_view bytes)>;
// The same decoding, handing the bytes on as it goes, so the whole result never has to sit in memory.
// On a failure the bytes handed on so far are of no use.
Error DecodeBase64Into(std::string_view text, const ByteSink& sink);

}  // namespace penvara
