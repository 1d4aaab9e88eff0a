#pragma once
// Numbering of figures, tables and equations in a pandoc document (its JSON form).
#include <ostream>
#include <string>

namespace crossref {

// The filtered document, or why it was refused.
struct FilterResult {
    std::string output;  // the changed document as JSON
    std::string error;   // non-empty: the document was refused for this reason
};

// What becomes of the document's tree once written. A program that exits right after may leave its
// memory to the system: freeing a large tree node by node costs a tenth of the filter's whole run.
enum class Tree { Free, LeaveToExit };

// Warnings (unknown labels) go to `warnings`.
FilterResult Run(const std::string& inputJson, std::ostream& warnings, Tree tree = Tree::Free);

}  // namespace crossref
