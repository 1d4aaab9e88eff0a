// pandoc-crossref: a pandoc JSON filter that numbers figures, tables and equations and resolves
// references to them. Reads the document on standard input and writes it on standard output.
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <string>

#include "crossref/crossref.hpp"

namespace {

// Documents run to megabytes: read in large blocks.
bool ReadAll(int fd, std::string& into) {
    char block[65536];
    for (;;) {
        ssize_t n = read(fd, block, sizeof block);
        if (n > 0) into.append(block, static_cast<size_t>(n));
        else if (n == 0) return true;
        else if (errno != EINTR) return false;
    }
}

}  // namespace

int main() {
    std::string input;
    if (!ReadAll(STDIN_FILENO, input)) {
        std::cerr << "pandoc-crossref: cannot read standard input\n";
        return 1;
    }
    auto result = crossref::Run(input, std::cerr);
    if (!result.error.empty()) {
        std::cerr << "pandoc-crossref: " << result.error << "\n";
        return 1;
    }
    std::cout << result.output;
    return 0;
}
