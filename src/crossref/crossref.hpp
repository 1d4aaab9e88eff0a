#pragma once
// Numbering of figures, tables and equations in a pandoc document (its JSON form).
#include <ostream>
#include <string>

namespace crossref {

struct Outcome {
    std::string output;  // the changed document as JSON
    std::string error;   // non-empty: the document was refused for this reason
};

// Warnings (unknown labels) go to `warnings`.
Outcome Run(const std::string& inputJson, std::ostream& warnings);

}  // namespace crossref
