// The file service's heavy paths on generated data, each beside a standard tool doing the same work
// (find, rg, base64 | sha256sum), so the figures show how close they come to what the machine allows.
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include <benchmark/benchmark.h>

#include "filemanager/base64.hpp"
#include "filemanager/file_manager.hpp"
#include "platform/process.hpp"

namespace penvara {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLinkPattern = R"(!\[([^\]]*)\]\(http://localhost:10751/([^)]+)\))";

// Owns one temporary folder for the whole run: made on construction, deleted with all its contents
// on destruction.
class Scratch {
public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "penvara-bench-XXXXXX").string();
        // mkdtemp replaces the X's in the buffer it is given, so the pattern has to be a writable
        // string of its own.
        path_ = mkdtemp(pattern.data());
        setenv("HOME", path_.c_str(), 1);  // the service's settings and logs stay in here too
    }
    ~Scratch() { fs::remove_all(path_); }
    std::string operator/(const std::string& rel) const { return (path_ / rel).string(); }

private:
    fs::path path_;
};

// Created on first use and kept until the process ends. The data builders below finish their own
// statics after this one, so the folder outlives the path strings that point into it.
Scratch& Root() {
    static Scratch scratch;
    return scratch;
}

void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// 100 folders × (1 + 20 subfolders × (1 + 24 files)) = 50,100 entries. Every other folder has its only
// Markdown file in its last subfolder; the others have none, so the document check walks them whole.
const std::string& DocTree() {
    // The lambda runs once, on the first call. The library may enter a benchmark function several
    // times while it settles the iteration count, and each later entry gets the finished tree back
    // at once.
    static const std::string root = [] {
        const std::string r = Root() / "tree";
        for (int top = 0; top < 100; ++top) {
            for (int sub = 0; sub < 20; ++sub) {
                const std::string dir = r + "/folder" + std::to_string(top) + "/sub" + std::to_string(sub);
                fs::create_directories(dir);
                for (int f = 0; f < 24; ++f) {
                    // Gives 50 Markdown files, one for each even top, so find and the listing have
                    // the same few matches to look for.
                    bool md = top % 2 == 0 && sub == 19 && f == 23;
                    std::ofstream(dir + "/file" + std::to_string(f) + (md ? ".md" : ".txt"));
                }
            }
        }
        return r;
    }();
    return root;
}

// 5,000 documents of about 4 KB with three image links each, and 200 stored images.
const std::string& ScanWorkspace() {
    static const std::string root = [] {
        const std::string r = Root() / "workspace";
        for (int i = 0; i < 200; ++i) Write(r + "/imgs/" + std::to_string(i) + ".png", "png");
        std::string filler;
        while (filler.size() < 4000) filler += "Some prose with [a link](https://example.org) and `code`.\n";
        for (int i = 0; i < 5000; ++i) {
            std::string text = "# Note " + std::to_string(i) + "\n" + filler.substr(0, 1300);
            for (int k = 0; k < 3; ++k) {
                // Each link ends its line, so no line holds two of them and a tool that counts
                // matching lines counts the links: three per note.
                text += "![Figure " + std::to_string(k) + "](http://localhost:10751/" + std::to_string((i + k) % 200) +
                        ".png)\n" + filler.substr(0, 900);
            }
            Write(r + "/notes" + std::to_string(i % 50) + "/note" + std::to_string(i) + ".md", text);
        }
        return r;
    }();
    return root;
}

// 20 MB of random bytes as the page would send them.
const std::string& ImageBase64() {
    static const std::string text = [] {
        std::mt19937_64 rng(42);
        std::string bytes(20u << 20, '\0');
        // Fills the buffer eight bytes at a time; its size divides evenly by eight, so every byte
        // gets random content.
        for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
            std::uint64_t v = rng();
            std::memcpy(&bytes[i], &v, 8);
        }
        return EncodeBase64(bytes);
    }();
    return text;
}

// Member order matters: log and server are built before fm, which is constructed from them, and
// are destroyed after it.
struct Service {
    Logger log;
    ImageServer server{0};
    FileManager fm{log, server};
};

// Work before the loop is not timed, so neither building the service nor generating the tree
// counts. DoNotOptimize keeps the compiler from dropping a result nobody reads.
void BM_DocModeListing(benchmark::State& state) {
    Service s;
    const std::string& root = DocTree();
    for (auto _ : state) benchmark::DoNotOptimize(s.fm.ListDirDocMode(root));
}
BENCHMARK(BM_DocModeListing)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindOverTheSameTree(benchmark::State& state) {
    const std::string& root = DocTree();
    for (auto _ : state) benchmark::DoNotOptimize(platform::RunCaptured("find", {root, "-name", "*.md"}));
}
// Wall-clock time is what makes the tool rows comparable: the work happens in a child process,
// whose processor time is not part of this thread's.
BENCHMARK(BM_FindOverTheSameTree)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScanAllImageRefs(benchmark::State& state) {
    Service s;
    // After SkipWithError the loop below runs no rounds, so a workspace that cannot be set shows
    // up as an error, not as a fast result.
    if (Error e = s.fm.SetWorkspace(ScanWorkspace())) state.SkipWithError(e.text.c_str());
    for (auto _ : state) benchmark::DoNotOptimize(s.fm.ScanAllImageRefs());
}
BENCHMARK(BM_ScanAllImageRefs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RipgrepOverTheSameFiles(benchmark::State& state) {
    const std::string& root = ScanWorkspace();
    // One thread, and a count per file instead of the matching lines, which keeps the output
    // small. Starting the process is part of each round.
    for (auto _ : state) benchmark::DoNotOptimize(platform::RunCaptured("rg", {"-j1", "-c", kLinkPattern, root}));
}
BENCHMARK(BM_RipgrepOverTheSameFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveImageFromBase64(benchmark::State& state) {
    Service s;
    const std::string ws = Root() / "image_ws";
    fs::create_directories(ws);
    if (Error e = s.fm.SetWorkspace(ws)) state.SkipWithError(e.text.c_str());
    const std::string& data = ImageBase64();
    for (auto _ : state) {
        auto name = s.fm.SaveImageFromBase64(data, "png");
        // Deleting the file is no part of a save, so the clock stands still meanwhile.
        state.PauseTiming();
        fs::remove(ws + "/imgs/" + name.value);  // every round stores the image anew
        state.ResumeTiming();
    }
    // Counts the Base64 text, not the decoded image: 20,971,520 bytes become about 28 million
    // characters, so the rate reads a third higher than one per image byte. The two benchmarks
    // below count the same way.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_SaveImageFromBase64)->Unit(benchmark::kMillisecond)->UseRealTime();

// The decoding step alone, to show how much of a whole save it accounts for.
void BM_DecodeBase64Only(benchmark::State& state) {
    const std::string& data = ImageBase64();
    for (auto _ : state) benchmark::DoNotOptimize(DecodeBase64(data));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_DecodeBase64Only)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Base64DecodeAndSha256sum(benchmark::State& state) {
    const std::string file = Root() / "image.b64";
    Write(file, ImageBase64());
    // sh hands the first argument after the script to it as $0, so the path never becomes part of
    // the script text. The decoded bytes are hashed but not stored, unlike in the save above.
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::RunCaptured("sh", {"-c", "base64 -d \"$0\" | sha256sum", file}));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ImageBase64().size()));
}
BENCHMARK(BM_Base64DecodeAndSha256sum)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace penvara
