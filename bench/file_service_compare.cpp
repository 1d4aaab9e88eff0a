// The file service's heavy paths beside standard tools doing the same work on the same generated data,
// as whole processes on both sides (start-up included, file contents already in the system's cache),
// together with the service's own time for the call inside its fresh process and for warm repeated
// calls in one process. A tool that is missing or fails, or leaves a wrong result, fails the run.
//   file_service_compare [ROUNDS]     (needs find, rg, sh, base64, tee, sha256sum, cut, sync, mv)
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench_data.hpp"
#include "config/settings.hpp"
#include "common/base64.hpp"
#include "filemanager/file_manager.hpp"
#include "filemanager/image_store.hpp"
#include "platform/process.hpp"

// POSIX leaves this declaration to the program. Passing it to the child hands on the HOME that Run
// sets.
extern char** environ;

namespace penvara::bench {
namespace {

namespace fs = std::filesystem;

// Thrown by the helpers and checks below and caught in main, so one failed step ends the whole run
// without printing a table.
struct Failure {
    std::string what;
};

// What one fresh process yields: wall time seen from outside, the peak memory the launcher wrote
// down, and its standard output.
struct Sample {
    double ms = 0;
    long peakKb = 0;
    std::string out;
};

// A file that cannot be opened reads as an empty string, not as an error.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Found beside this executable, not in the current directory, so the benchmark can be started from
// anywhere.
std::string Launcher() { return (fs::canonical("/proc/self/exe").parent_path() / "run_measured").string(); }

// Runs the program as a fresh process (through the small launcher, which tells its peak memory) and
// times it from the outside; output goes to files.
Sample RunProcess(std::vector<std::string> argv, const std::string& scratch) {
    // The three names are the same for each run, so runs sharing a scratch folder must not
    // overlap.
    const std::string out = scratch + "/out.txt", err = scratch + "/err.txt", peak = scratch + "/peak.txt";
    // The command becomes launcher, peak file, program, arguments; that is why the failure message
    // below names argv[2].
    argv.insert(argv.begin(), {Launcher(), peak});
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // These pointers lead into the strings of argv, which must not change from here until the
    // spawn. The null at the end marks the end of the list.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw Failure{"cannot start " + argv[0]};
    int status = 0;
    // A signal can interrupt the wait before the child has ended, so it is taken up again.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Values in braces are evaluated from left to right, so the clock is read before the output
    // files are, and reading them adds nothing to the time.
    Sample s{std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
             std::atol(ReadAll(peak).c_str()), ReadAll(out)};
    // Death by a signal fails as well as a non-zero exit. For rg this includes finding nothing,
    // which it reports with status 1.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw Failure{argv[2] + " failed (status " + std::to_string(status) + "): " + ReadAll(err)};
    return s;
}

// The number after "NAME=" in a fresh process's output, or -1 when it printed none.
double Figure(const Sample& s, const std::string& name) {
    // Takes the first place where the name occurs; stod stops at the first character that is no
    // part of a number, so "first_batch_ms=12.500 hits=40" gives 12.5 for the first name.
    const auto at = s.out.find(name + "=");
    return at == std::string::npos ? -1 : std::stod(s.out.substr(at + name.size() + 1));
}

// Unlike the first batch, the call time is required, so here the -1 for a missing figure becomes a
// failure.
double CallMs(const Sample& s) {
    double ms = Figure(s, "call_ms");
    if (ms < 0) throw Failure{"no call time in: " + s.out};
    return ms;
}

// Sorts its own copy. For an even count it takes the upper of the two middle values, without
// averaging: of four values, the third. An empty list gives 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Times are medians, while the peaks are the largest seen in any round. firstBatch stays at -1 for
// operations that report none, and the final report leaves those out.
struct Row {
    std::string name, tool;
    double serviceProcess = 0, toolProcess = 0, serviceCall = 0, warm = 0, firstBatch = -1;
    long servicePeakKb = 0, toolPeakKb = 0;
};

// One comparison: `prepare` runs untimed before every run of either side; `check` looks at a
// side's output and result on disk.
struct Comparison {
    std::string name, toolName;
    std::vector<std::string> service, tool;
    std::function<void()> prepare;
    std::function<void(const Sample&)> checkService, checkTool;
    std::function<void()> warmCall;
};

// Runs the fresh-process rounds first, then the warm ones, and reduces both to one table row. A
// failing check throws out of here, so a row exists only when each round passed.
Row Measure(const Comparison& c, int rounds, const std::string& scratch) {
    std::vector<double> serviceMs, toolMs, callMs, warmMs, firstBatchMs;
    Row row{c.name, c.toolName};
    for (int i = 0; i < rounds; ++i) {  // the two sides take turns, so a busy moment hits both
        c.prepare();
        Sample s = RunProcess(c.service, scratch);
        c.checkService(s);
        serviceMs.push_back(s.ms);
        callMs.push_back(CallMs(s));
        if (double first = Figure(s, "first_batch_ms"); first >= 0) firstBatchMs.push_back(first);
        row.servicePeakKb = std::max(row.servicePeakKb, s.peakKb);
        c.prepare();
        Sample t = RunProcess(c.tool, scratch);
        c.checkTool(t);
        toolMs.push_back(t.ms);
        row.toolPeakKb = std::max(row.toolPeakKb, t.peakKb);
    }
    // The warm calls run in this process, on objects that live on from round to round, so no
    // start-up is included. prepare stays outside the clock.
    for (int i = 0; i < rounds; ++i) {
        c.prepare();
        const auto start = std::chrono::steady_clock::now();
        c.warmCall();
        warmMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    row.serviceProcess = Median(serviceMs);
    row.toolProcess = Median(toolMs);
    row.serviceCall = Median(callMs);
    row.warm = Median(warmMs);
    if (!firstBatchMs.empty()) row.firstBatch = Median(firstBatchMs);
    return row;
}

void Require(bool ok, const std::string& what) {
    if (!ok) throw Failure{what};
}

// Counts line ends, so a last line without one would not count.
size_t Lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

int Run(int rounds) {
    // Tools and helper programs are checked before the data is generated, so a missing one shows
    // up at once.
    for (const char* tool : {"find", "rg", "sh", "base64", "tee", "sha256sum", "cut", "sync", "mv"})
        Require(platform::LookPath(tool).Ok(), std::string("missing tool: ") + tool);
    const std::string once = (fs::canonical("/proc/self/exe").parent_path() / "file_service_once").string();
    Require(fs::exists(once) && fs::exists(Launcher()), "missing " + once + " or " + Launcher());

    std::string pattern = (fs::temp_directory_path() / "penvara-compare-XXXXXX").string();
    const std::string root = mkdtemp(pattern.data());
    // Deletes the data on a normal return and also when a Failure passes through. Declared ahead
    // of the log, server and file manager, it is destroyed after them.
    struct Cleanup {
        std::string root;
        ~Cleanup() { fs::remove_all(root); }
    } cleanup{root};
    // Has to come before the Logger and FileManager are built and before the first child starts,
    // since the children inherit it.
    setenv("HOME", (root + "/home").c_str(), 1);  // settings and logs of both sides stay in here
    fs::create_directories(root + "/home");
    std::fprintf(stderr, "generating data in %s\n", root.c_str());
    const std::string tree = root + "/tree", scanWs = root + "/workspace", imageWs = root + "/image_ws";
    const std::string pipeDir = root + "/pipe", b64File = root + "/image.b64", searchWs = root + "/search_ws";
    MakeDocTree(tree);
    MakeScanWorkspace(scanWs);
    const int needles = MakeSearchWorkspace(searchWs);
    fs::create_directories(imageWs + "/imgs");
    fs::create_directories(pipeDir);
    const std::string data = ImageBase64();
    std::ofstream(b64File, std::ios::binary) << data;
    // The name is worked out from the decoded bytes, so it is known before either side has stored
    // anything and can be used to delete and to check the file.
    const std::string stored = StoredImageName(DecodeBase64(data).value, "png");
    const std::int64_t imageBytes = 20 << 20;

    Logger log;
    ImageServer server(0);
    FileManager fm(log, server);
    auto useWorkspace = [&](const std::string& ws) {
        Require(fm.SetWorkspace(ws).Ok(), "cannot use " + ws);  // also what the fresh process restores
    };

    std::vector<Row> rows;
    // The listing gets its folder as an argument, so no workspace is needed yet. The 50 expected
    // from find are the Markdown files of the even-numbered top folders.
    rows.push_back(Measure(
        {"document-mode listing (50,100 entries)",
         "find -name '*.md'",
         {once, "listing", tree},
         {"find", tree, "-name", "*.md"},
         [] {},
         [](const Sample&) {},
         [](const Sample& t) { Require(Lines(t.out) == 50, "find found " + std::to_string(Lines(t.out)) + " files"); },
         [&] { Require(fm.ListDirDocMode(tree).Ok(), "listing failed"); }},
        rounds, root));
    // Must precede Measure: the "scan" process is given no folder and takes its workspace from the
    // settings. The search and the save below depend on the same order.
    useWorkspace(scanWs);
    rows.push_back(Measure({"rescan (5,000 notes, 20 MB)",
                            "rg -j1 -c",
                            {once, "scan"},
                            {"rg", "-j1", "-c", "-g", "*.md", kLinkPattern, scanWs},
                            [] {},
                            [](const Sample&) {},
                            [](const Sample& t) {
                                // With -c, rg prints one line for each file that has a match, and
                                // each of the 5,000 notes has links.
                                Require(Lines(t.out) == 5000,
                                        "rg counted in " + std::to_string(Lines(t.out)) + " files");
                            },
                            [&] { Require(fm.ScanAllImageRefs().Ok(), "rescan failed"); }},
                           rounds, root));
    useWorkspace(searchWs);
    // Adds up rg's "path:count" lines by reading the number after each colon: "a.md:3" and
    // "b.md:4" give 7.
    auto rgTotal = [](const std::string& out) {
        long total = 0;
        for (size_t at = out.find(':'); at != std::string::npos; at = out.find(':', at + 1))
            total += std::atol(out.c_str() + at + 1);
        return total;
    };
    // Hits and matching lines can be compared because the needle stands at most once on a line;
    // both sides must reach the number counted while the notes were written.
    rows.push_back(Measure(
        {"literal case-insensitive search (5,000 notes, 20 MB)",
         "rg -j1 -i -F -c",
         {once, "search", kNeedle},
         {"rg", "-j1", "-i", "-F", "-c", "-g", "*.md", kNeedle, searchWs},
         [] {},
         [&](const Sample& s) { Require(Figure(s, "hits") == needles, "the service found " + s.out); },
         [&](const Sample& t) { Require(rgTotal(t.out) == needles, "rg counted " + std::to_string(rgTotal(t.out))); },
         [&] { Require(fm.SearchText(kNeedle, TextSearchOptions{}).value.hits == needles, "search failed"); }},
        rounds, root));
    useWorkspace(imageWs);
    // $0 is the Base64 file and $1 the target folder. tee writes the temporary file while
    // sha256sum reads the same stream, and the first 16 hex digits become the name. sync comes
    // before mv, so the content is on disk before the final name appears. A pipe's status is that
    // of its last command, so the size check below is what notices an incomplete decode.
    const std::string pipeline =
        "h=$(base64 -d \"$0\" | tee \"$1/.image.tmp\" | sha256sum | cut -c1-16) && sync \"$1/.image.tmp\" && "
        "mv \"$1/.image.tmp\" \"$1/$h.png\"";
    rows.push_back(
        Measure({"save of a 20 MiB image",
                 "base64 -d \\| tee \\| sha256sum; sync; mv",
                 {once, "save", b64File},
                 {"sh", "-c", pipeline, b64File, pipeDir},
                 [&] {
                     // Both copies go before each run, so neither side meets an image that is
                     // already there. Removing a missing file is no error, which covers the first
                     // round.
                     fs::remove(imageWs + "/imgs/" + stored);
                     fs::remove(pipeDir + "/" + stored);
                 },
                 [&](const Sample&) {
                     Require(fs::file_size(imageWs + "/imgs/" + stored) == static_cast<std::uintmax_t>(imageBytes),
                             "image not stored");
                 },
                 [&](const Sample&) {
                     Require(fs::exists(pipeDir + "/" + stored) &&
                                 fs::file_size(pipeDir + "/" + stored) == static_cast<std::uintmax_t>(imageBytes),
                             "the pipeline stored no " + stored);
                 },
                 [&] { Require(fm.SaveImageFromBase64(data, "png").Ok(), "save failed"); }},
                rounds, root));

    std::printf(
        "| operation | service, fresh process | tool, fresh process | ratio | service call inside its fresh process | "
        "service call, warm | peak memory service / tool |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const Row& r : rows) {
        // The ratio is service over tool: 50 ms against 100 ms prints 0.50×, so below 1 the
        // service is faster. Peaks are turned from KiB into MiB.
        std::printf("| %s vs %s | %.1f ms | %.1f ms | %.2f× | %.1f ms | %.1f ms | %.1f / %.1f MiB |\n", r.name.c_str(),
                    r.tool.c_str(), r.serviceProcess, r.toolProcess, r.serviceProcess / r.toolProcess, r.serviceCall,
                    r.warm, r.servicePeakKb / 1024.0, r.toolPeakKb / 1024.0);
    }
    // Relies on the save being the last row added. A peak of 61,440 KiB, for example, would be
    // 3.00× the 20,971,520 bytes of the image.
    std::printf("\nmedians of %d rounds; the save's peak is %.2f× the image\n", rounds,
                rows.back().servicePeakKb * 1024.0 / static_cast<double>(imageBytes));
    for (const Row& r : rows)
        if (r.firstBatch >= 0) std::printf("%s: first batch of results after %.1f ms\n", r.name.c_str(), r.firstBatch);
    return 0;
}

}  // namespace
}  // namespace penvara::bench

int main(int argc, char** argv) {
    try {
        // Nine rounds by default, an odd number with a true middle value. Zero, a negative number
        // or text that is no number becomes one round.
        return penvara::bench::Run(argc > 1 ? std::max(1, std::atoi(argv[1])) : 9);
    } catch (const penvara::bench::Failure& f) {
        std::fprintf(stderr, "benchmark failed: %s\n", f.what.c_str());
        return 1;
    }
}
