/*
 * Writes the benchmark inputs: a wide folder tree, notes that link to images, notes with a
 * countable search word, and one large Base64 text. Content comes from loop counters or from
 * generators with fixed seeds, so repeated runs of one build get the same data. The folder
 * builders create missing parents and overwrite files of the same name, but do not empty the root
 * first, so leftovers would change the counts that callers check.
 */
#include "bench_data.hpp"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "common/base64.hpp"

namespace penvara::bench {
namespace {

namespace fs = std::filesystem;

void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

void MakeDocTree(const std::string& root) {
    for (int top = 0; top < 100; ++top) {
        for (int sub = 0; sub < 20; ++sub) {
            const std::string dir = root + "/folder" + std::to_string(top) + "/sub" + std::to_string(sub);
            fs::create_directories(dir);
            for (int f = 0; f < 24; ++f) {
                // True for 50 files in all: one in each even-numbered top folder,
                // /sub19/file23.md.
                bool md = top % 2 == 0 && sub == 19 && f == 23;
                std::ofstream(dir + "/file" + std::to_string(f) + (md ? ".md" : ".txt"));
            }
        }
    }
}

void MakeScanWorkspace(const std::string& root) {
    for (int i = 0; i < 200; ++i) Write(root + "/imgs/" + std::to_string(i) + ".png", "png");
    std::string filler;
    while (filler.size() < 4000) filler += "Some prose with [a link](https://example.org) and `code`.\n";
    for (int i = 0; i < 5000; ++i) {
        // 1,300 characters here and three times 900 below give the 4,000 of prose; headings and
        // links come on top.
        std::string text = "# Note " + std::to_string(i) + "\n" + filler.substr(0, 1300);
        for (int k = 0; k < 3; ++k) {
            // Neighbouring notes share images, and the numbers wrap to stay within the 200 stored:
            // note 199 links 199, 0 and 1.
            text += "![Figure " + std::to_string(k) + "](http://localhost:10751/" + std::to_string((i + k) % 200) +
                    ".png)\n" + filler.substr(0, 900);
        }
        Write(root + "/notes" + std::to_string(i % 50) + "/note" + std::to_string(i) + ".md", text);
    }
}

int MakeSearchWorkspace(const std::string& root) {
    static const char* const kWords[] = {
        "the",    "note",    "draft",   "meeting", "function", "result", "value",   "review", "équipe", "café",
        "résumé", "naïve",   "数据",    "模型",    "笔记",     "搜索",   "quick",   "brown",  "fox",    "lazy",
        "server", "request", "latency", "budget",  "chapter",  "figure", "théorie", "Ärger",  "over",   "and"};
    std::mt19937 rng(7);
    std::uniform_int_distribution<size_t> word(0, std::size(kWords) - 1);
    int needles = 0;
    for (int i = 0; i < 5000; ++i) {
        std::string text = "# Note " + std::to_string(i) + "\n";
        const bool hasNeedle = i % 100 == 37;
        for (int line = 0; text.size() < 4000; ++line) {
            for (int w = 0; w < 10; ++w) (text += kWords[word(rng)]) += ' ';
            // Capitals alternate, starting with ZEPHYRINE, and neither form equals the lower-case
            // kNeedle, so a case-sensitive search would find nothing.
            if (hasNeedle && line % 4 == 1) text += (needles++ % 2 ? "Zephyrine " : "ZEPHYRINE ");
            text += "end.\n";
        }
        Write(root + "/notes" + std::to_string(i % 50) + "/note" + std::to_string(i) + ".md", text);
    }
    return needles;
}

std::string ImageBase64() {
    std::mt19937_64 rng(42);
    std::string bytes(20u << 20, '\0');
    // 20,971,520 is a multiple of 8, so no tail is left as zeros.
    for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t v = rng();
        std::memcpy(&bytes[i], &v, 8);
    }
    return EncodeBase64(bytes);
}

}  // namespace penvara::bench
