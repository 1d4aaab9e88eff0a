// pandoc-crossref: a pandoc JSON filter that numbers figures, tables and equations and resolves
// references to them. Reads the document on standard input and writes it on standard output.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <string>

#include "crossref/crossref.hpp"

namespace {

constexpr size_t kBlock = 1u << 16;

// Documents run to megabytes: read in large blocks straight into the text, sized up front when the
// input is a file.
bool ReadAll(int fd, std::string& into) {
    struct stat st {};
    const size_t expected = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) : 0;
    into.resize(expected + kBlock);
    size_t used = 0;
    for (;;) {
        if (into.size() - used < kBlock) into.resize(into.size() * 2);
        const ssize_t n = read(fd, into.data() + used, into.size() - used);
        if (n > 0) {
            used += static_cast<size_t>(n);
        } else if (n == 0) {
            into.resize(used);
            return true;
        } else if (errno != EINTR) {
            return false;
        }
    }
}

bool WriteAll(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n > 0) done += static_cast<size_t>(n);
        else if (errno != EINTR) return false;
    }
    return true;
}

}  // namespace

// The exit frees the tree faster than freeing it node by node; a leak-checking build frees it, so the
// checker sees no leak.
#ifdef __SANITIZE_ADDRESS__
constexpr auto kTreeAtExit = crossref::Tree::Free;
#else
constexpr auto kTreeAtExit = crossref::Tree::LeaveToExit;
#endif

int main() {
    std::string input;
    if (!ReadAll(STDIN_FILENO, input)) {
        std::cerr << "pandoc-crossref: cannot read standard input\n";
        return 1;
    }
    auto result = crossref::Run(input, std::cerr, kTreeAtExit);
    if (!result.error.empty()) {
        std::cerr << "pandoc-crossref: " << result.error << "\n";
        return 1;
    }
    if (!WriteAll(STDOUT_FILENO, result.output)) {
        std::cerr << "pandoc-crossref: cannot write standard output\n";
        return 1;
    }
    return 0;
}
