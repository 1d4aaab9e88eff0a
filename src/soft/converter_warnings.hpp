#pragma once
// What the converter and its filter printed, as warnings in plain words for the user.
#include <string>
#include <string_view>
#include <vector>

namespace penvara::soft {

// One text per warning, in the order printed, each said once. A message runs from its tagged first line
// ("[WARNING] …", "pandoc-crossref: …") over the lines that follow it; only its first line is worded.
std::vector<std::string> ConverterWarnings(std::string_view output);

}  // namespace penvara::soft
