// pandoc-crossref: a pandoc JSON filter that numbers figures, tables and equations and resolves
// references to them. Reads the document on standard input and writes it on standard output.
#include <iostream>
#include <iterator>
#include <string>

#include "crossref/crossref.hpp"

int main() {
    std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    auto result = crossref::Run(input, std::cerr);
    if (!result.error.empty()) {
        std::cerr << "pandoc-crossref: " << result.error << "\n";
        return 1;
    }
    std::cout << result.output;
    return 0;
}
