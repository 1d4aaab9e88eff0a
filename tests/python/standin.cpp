/*
 * Runs real child processes for the tests and builds PNG images of a chosen size.
 * BackgroundProcess is the base: it spawns a program in its own process group, waits for its first
 * output line, and kills and reaps it on destruction. StandinServer adds a free port and waits
 * until the server answers, while StandinIndex relies on that first line as the index address. The
 * constructors throw when a spawn fails or the server does not answer in time, so a test never
 * goes on with a half-started helper.
 */
#include "python/standin.hpp"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <random>
#include <stdexcept>
#include <thread>

#include "platform/process.hpp"
#include "python/server_probes.hpp"

namespace penvara::testing {
namespace {

// Appends one PNG chunk: length, type, data, checksum. The length counts the data alone, while the
// checksum covers type and data, so the frame adds 12 bytes. PNG numbers are big-endian, hence the
// shifts from 24 down to 0.
void AppendChunk(std::string& png, const std::string& type, const std::string& data) {
    auto be32 = [&](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<char>((v >> shift) & 0xff));
    };
    be32(static_cast<uint32_t>(data.size()));
    std::string body = type + data;
    png += body;
    be32(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

}  // namespace

BackgroundProcess::BackgroundProcess(const std::string& program, const std::vector<std::string>& args) {
    platform::SpawnOptions options;
    options.mergeOutput = true;
    // The destructor signals the whole group, which requires the child to lead one of its own;
    // otherwise its descendants would be missed.
    options.ownProcessGroup = true;
    auto child = platform::Spawn(program, args, options);
    if (!child.Ok()) throw std::runtime_error(child.error.text);
    pid_ = child.value.pid;
    // Reading byte by byte leaves everything after the newline in the pipe for the draining
    // thread. The loop also ends when the output closes, so a child that dies silently gives an
    // empty or partial line, not a hang.
    char c;
    while (read(child.value.out, &c, 1) == 1 && c != '\n') firstLine_.push_back(c);
    // The rest of the output is drained so the child never blocks on a full pipe.
    std::thread([fd = child.value.out] { platform::ReadLines(fd, [](std::string_view) {}); }).detach();
}

BackgroundProcess::~BackgroundProcess() {
    // A negative id addresses the process group; waiting afterwards reaps the child so that no
    // zombie remains.
    kill(-pid_, SIGKILL);
    platform::WaitExit(pid_);
}

StandinServer::StandinServer() {
    std::mt19937 random(std::random_device{}());
    // A random start between 20000 and 49999 makes clashes between parallel test runs unlikely.
    port_ = FindAvailablePort(20000 + static_cast<std::int64_t>(random() % 30000)).value;
    process_ = std::make_unique<BackgroundProcess>(
        PENVARA_STANDIN_DIR "/p2t", std::vector<std::string>{"serve", "-H", "127.0.0.1", "-p", std::to_string(port_)});
    if (!WaitFor([this] { return IsP2TReady(port_); }, 20)) throw std::runtime_error("stand-in did not answer");
}

StandinIndex::StandinIndex() : process_("python3", {PENVARA_STANDIN_DIR "/package_index.py", folder_.Str()}) {}

std::string PngOfSize(size_t bytes) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    AppendChunk(png, "IHDR", std::string("\0\0\0\1\0\0\0\1\x08\0\0\0\0", 13));
    std::string pixel("\0\0", 2);
    uLongf size = compressBound(2);
    std::string idat(size, '\0');
    compress(reinterpret_cast<Bytef*>(idat.data()), &size, reinterpret_cast<const Bytef*>(pixel.data()), 2);
    idat.resize(size);
    AppendChunk(png, "IDAT", idat);
    // Each frame is 12 bytes: length, type and checksum at 4 each. For a request of 3000, the
    // padding data is 3000 minus this sum, which brings the finished file to exactly 3000.
    size_t fixed = png.size() + 12 + 12;  // the padding chunk's frame and IEND
    if (bytes > fixed) AppendChunk(png, "zzPd", std::string(bytes - fixed, 'p'));
    AppendChunk(png, "IEND", "");
    return png;
}

bool WaitFor(const std::function<bool()>& condition, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One last check after the deadline catches a condition that came true during the final 50 ms
    // sleep, and gives a zero timeout a single try.
    return condition();
}

}  // namespace penvara::testing
