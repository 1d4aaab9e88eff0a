#pragma once
// UTF-8 as the services meet it: decoding one character, checking a whole text, and counting the UTF-16
// code units the page's editor measures positions in.
#include <cstddef>
#include <string_view>

namespace penvara {

// Decodes the UTF-8 character at text[i] into cp and returns its length in bytes, or 0 when the bytes
// there are not a valid character (overlong forms, surrogates and values past U+10FFFF included).
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& cp);

// True when the whole text is valid UTF-8 and holds no NUL byte, the mark of a binary file.
bool IsUtf8Text(std::string_view text);

// The length of valid UTF-8 text in UTF-16 code units.
std::size_t Utf16Length(std::string_view text);

}  // namespace penvara
