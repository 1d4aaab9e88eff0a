// Files named from outside are read with bounds: only regular files, never waiting on a FIFO, never
// reading a device or a runaway file to the end; images only when name and bytes both say image.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/files.hpp"
#include "platform/image_file.hpp"
#include "support/temp_home.hpp"

namespace penvara::platform {
namespace {

using testing::WriteText;

const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\rIHDR", 8) + "pixels";

TEST(BoundedReads, OnlyRegularFilesWithinTheirBound) {
    testing::TempDir dir;
    ASSERT_EQ(mkfifo((dir / "pipe.bib").c_str(), 0600), 0);
    WriteText(dir / "big.bib", std::string(4096, 'x'));
    // Each case would hang or fill memory if read as before; none may.
    const std::pair<std::string, std::string> refused[] = {
        {dir / "pipe.bib", "open " + (dir / "pipe.bib") + ": not a regular file"},
        {"/dev/zero", "open /dev/zero: not a regular file"},
        {dir.Str(), "open " + dir.Str() + ": not a regular file"},
        {dir / "big.bib", "read " + (dir / "big.bib") + ": larger than 1000 bytes"},
    };
    for (const auto& [path, error] : refused) EXPECT_EQ(ReadWholeFile(path, 1000).error.text, error) << path;
    EXPECT_EQ(ReadWholeFile(dir / "big.bib", 4096).value.size(), 4096u);
    // Files that tell a size of 0 and hold more are read to their end, and bounded all the same.
    auto status = ReadWholeFile("/proc/self/status");
    ASSERT_TRUE(status.Ok()) << status.error.text;
    EXPECT_NE(status.value.find("Pid:"), std::string::npos);
    EXPECT_EQ(ReadWholeFile("/proc/self/status", 10).error.text, "read /proc/self/status: larger than 10 bytes");
}

TEST(ImageFiles, OnlyImagesByNameAndBytes) {
    testing::TempDir dir;
    namespace fs = std::filesystem;
    WriteText(dir / "fig.png", kPng);
    WriteText(dir / "named.jpg", kPng);  // misnamed, still an image
    WriteText(dir / "drawing.svg", "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    WriteText(dir / "id_rsa", "-----BEGIN OPENSSH PRIVATE KEY-----");
    WriteText(dir / "key.png", "-----BEGIN OPENSSH PRIVATE KEY-----");
    WriteText(dir / "huge.png", kPng + std::string(2000, 'x'));
    fs::create_symlink(dir / "id_rsa", dir / "link.png");
    fs::create_symlink("/etc/hostname", dir / "host.png");
    ASSERT_EQ(mkfifo((dir / "pipe.png").c_str(), 0600), 0);

    const struct {
        std::string path;
        std::string_view mediaType;  // "" when refused
        ImageRefusal refusal;
    } cases[] = {
        {dir / "fig.png", "image/png", {}},
        {dir / "named.jpg", "image/png", {}},
        {dir / "drawing.svg", "image/svg+xml", {}},
        {dir / "id_rsa", "", ImageRefusal::kNotAnImage},
        {dir / "key.png", "", ImageRefusal::kNotAnImage},
        {dir / "link.png", "", ImageRefusal::kNotAnImage},
        {dir / "host.png", "", ImageRefusal::kNotAnImage},
        {dir / "pipe.png", "", ImageRefusal::kNotAnImage},
        {"/etc/passwd", "", ImageRefusal::kNotAnImage},
        {"/proc/self/environ", "", ImageRefusal::kNotAnImage},
        {"/dev/zero", "", ImageRefusal::kNotAnImage},
        {dir / "huge.png", "", ImageRefusal::kUnreadable},
        {dir / "missing.png", "", ImageRefusal::kUnreadable},
    };
    for (const auto& c : cases) {
        ImageRead read = ReadImageFile(c.path, 1000);
        if (c.mediaType.empty()) {
            EXPECT_FALSE(read.image) << c.path;
            EXPECT_EQ(read.refusal, c.refusal) << c.path << ": " << read.reason;
        } else {
            ASSERT_TRUE(read.image) << c.path << ": " << read.reason;
            EXPECT_EQ(read.image->mediaType, c.mediaType) << c.path;
        }
    }
    EXPECT_EQ(ReadImageFile(dir / "fig.png", 1000).image->bytes, kPng);
}

}  // namespace
}  // namespace penvara::platform
