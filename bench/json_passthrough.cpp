// The anchor for the cross-reference filter: a JSON filter that reads the document from standard
// input, parses it and writes it back unchanged, with the same JSON library. What any filter pays for
// the exchange; the filter's own work is measured against it (export_bench.sh).
#include <unistd.h>

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

int main() {
    std::string input;
    char block[65536];
    for (ssize_t n; (n = read(STDIN_FILENO, block, sizeof block)) > 0;) input.append(block, static_cast<size_t>(n));
    const std::string output = nlohmann::ordered_json::parse(input).dump();
    return std::fwrite(output.data(), 1, output.size(), stdout) == output.size() ? 0 : 1;
}
