/*
 * Checks which local paths are opened as images and how the path is taken from a request's query.
 * Files are created in a temporary folder and opened through OpenLocalImage, whose result offers a
 * type, a size and a descriptor to read from; a refusal is an empty result. The query tests cover
 * decoding alone and touch no files.
 */
#include "shell/local_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>

#include "support/temp_home.hpp"

namespace penvara::shell {
namespace {

// Reads to the end in pieces of 256 bytes; a read error ends the loop like the end of the file, so
// it would show up as missing bytes in the comparison.
std::string ReadAll(int fd) {
    std::string bytes;
    char buffer[256];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(n));
    return bytes;
}

TEST(LocalFile, ServesARegularImageWithItsType) {
    testing::TempDir dir;
    // The upper-case extension and the space are deliberate: the type lookup must ignore case, and
    // the path must be taken literally.
    const std::string png = dir / "pics/a b.PNG";
    std::filesystem::create_directories(dir / "pics");
    testing::WriteText(png, "\x89PNG bytes");
    testing::WriteText(dir / "photo.jpeg", "jpeg");
    testing::WriteText(dir / "drawing.svg", "<svg/>");
    std::filesystem::create_symlink(png, dir / "link.png");

    auto file = OpenLocalImage(png);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->ContentType(), "image/png");
    // One byte for \x89 and nine for "PNG bytes".
    EXPECT_EQ(file->Size(), 10u);
    EXPECT_EQ(ReadAll(file->Fd()), "\x89PNG bytes");
    EXPECT_EQ(OpenLocalImage(dir / "photo.jpeg")->ContentType(), "image/jpeg");
    EXPECT_EQ(OpenLocalImage(dir / "drawing.svg")->ContentType(), "image/svg+xml");
    EXPECT_EQ(OpenLocalImage(dir / "link.png")->ContentType(), "image/png");
    // Climbing through ".." is resolved by the file system like any path.
    EXPECT_TRUE(OpenLocalImage(dir / "pics/../pics/a b.PNG"));
}

// A name ending in .png is not enough: what it leads to must be a regular file that is an image by
// its own name.
TEST(LocalFile, RefusesEverythingElse) {
    testing::TempDir dir;
    testing::WriteText(dir / "notes.md", "# secret");
    testing::WriteText(dir / "real.png", "png");
    std::filesystem::create_directories(dir / "folder.png");
    // Opening a FIFO for reading normally waits for a writer; there is none here, so a blocking
    // open would hang the whole test.
    ASSERT_EQ(mkfifo((dir / "pipe.png").c_str(), 0600), 0);
    // The link's own name passes the extension check, so the refusal has to come from the name of
    // the file it points to.
    std::filesystem::create_symlink(dir / "notes.md", dir / "disguised.png");
    std::filesystem::create_symlink(dir / "missing.png", dir / "dangling.png");

    struct Case {
        std::string what;
        std::string path;
    };
    // The NUL case ends in .png as a string, but a system call would stop at the NUL and open
    // notes.md. The literal needs its explicit length of 5, or it would be cut to nothing. The
    // relative case names a file that does exist in the folder.
    for (const Case& c : std::vector<Case>{
             {"wrong extension", dir / "notes.md"},
             {"no extension", dir / "real"},
             {"folder", dir / "folder.png"},
             {"FIFO (must not block)", dir / "pipe.png"},
             {"device", "/dev/null"},
             {"missing", dir / "missing.png"},
             {"link to a non-image", dir / "disguised.png"},
             {"dangling link", dir / "dangling.png"},
             {"NUL inside", dir / "notes.md" + std::string("\0.png", 5)},
             {"relative", "real.png"},
             {"empty", ""},
         }) {
        EXPECT_FALSE(OpenLocalImage(c.path)) << c.what;
    }
}

// The key must match in full, so mypath does not count, and the first path wins over a later one.
// A plus sign becomes a space, and a percent sign without two hex digits stays as written. %00
// turns into a real NUL byte, giving 7 bytes here, which OpenLocalImage then has to refuse.
TEST(LocalFile, TakesThePathFromTheQuery) {
    EXPECT_EQ(LocalFileRequestPath("path=%2Fhome%2Fme%2Fa%20b.png"), "/home/me/a b.png");
    EXPECT_EQ(LocalFileRequestPath("x=1&path=/a+b.png&path=/other.png"), "/a b.png");
    EXPECT_EQ(LocalFileRequestPath("path=%E5%9B%BE.png"), "\xE5\x9B\xBE.png");
    EXPECT_EQ(LocalFileRequestPath("path=/a%00.png"), std::string("/a\0.png", 7));
    EXPECT_EQ(LocalFileRequestPath("path=/100%.png%2"), "/100%.png%2");
    EXPECT_EQ(LocalFileRequestPath("mypath=/a.png"), "");
    EXPECT_EQ(LocalFileRequestPath(""), "");
}

}  // namespace
}  // namespace penvara::shell
