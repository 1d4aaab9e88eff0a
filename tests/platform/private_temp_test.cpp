// Private temporary folders and the files made in them: nothing another user planted is opened.
#include "platform/private_temp.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/sha256.hpp"
#include "support/temp_home.hpp"

namespace penvara::platform {
namespace {

namespace fs = std::filesystem;
using testing::ReadText;
using testing::WriteText;

class PrivateTempTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* t = std::getenv("TMPDIR")) saved_ = t;
        setenv("TMPDIR", tmp.Str().c_str(), 1);
    }
    // An empty saved_ stands for a variable that was not set before, so it is removed again.
    void TearDown() override { saved_.empty() ? unsetenv("TMPDIR") : setenv("TMPDIR", saved_.c_str(), 1); }

    testing::TempDir tmp;
    std::string saved_;
};

unsigned Mode(const std::string& path) {
    // lstat reports on a link itself, and the mask 07777 keeps the set-id and sticky bits beside
    // the permissions.
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST_F(PrivateTempTest, TheFolderIsUniqueOwnerOnlyAndGoesUnlessReleased) {
    std::string removed, kept;
    {
        PrivateTempDir a("penvara-x-"), b("penvara-x-");
        ASSERT_TRUE(a.CreateError().Ok()) << a.CreateError().text;
        EXPECT_NE(a.Path(), b.Path());
        EXPECT_EQ(a.Path().rfind(tmp / "penvara-x-", 0), 0u);
        EXPECT_EQ(Mode(a.Path()), 0700u);
        ASSERT_TRUE(WriteExclusiveFile(a / "f", "bytes").Ok());
        EXPECT_EQ(Mode(a / "f"), 0600u);
        EXPECT_EQ(ReadText(a / "f"), "bytes");
        // The paths are copied because both objects are gone when they are checked. Only b is
        // released, so its folder outlives the scope while a's goes together with the file in it.
        removed = a.Path();
        kept = b.Path();
        b.Release();
    }
    EXPECT_FALSE(fs::exists(removed));
    EXPECT_TRUE(fs::is_directory(kept));

    // With a missing parent folder the constructor does not throw; the failure stays in
    // CreateError, which names the template with its X characters unfilled.
    setenv("TMPDIR", (tmp / "missing").c_str(), 1);
    PrivateTempDir failed("penvara-x-");
    EXPECT_EQ(failed.CreateError().text.rfind("mkdtemp " + (tmp / "missing/penvara-x-XXXXXX") + ": ", 0), 0u)
        << failed.CreateError().text;
}

TEST_F(PrivateTempTest, NothingAlreadyAtANameIsWrittenOrReadThrough) {
    const std::string victim = tmp / "victim";
    WriteText(victim, "keep");
    ASSERT_EQ(mkfifo((tmp / "fifo").c_str(), 0666), 0);
    fs::create_symlink(victim, tmp / "link");
    fs::create_directory(tmp / "folder");
    // "victim" is an ordinary file: creating it exclusively must fail because it exists, yet it is
    // the one name that can be hashed.
    for (const char* name : {"fifo", "link", "folder", "victim"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(WriteExclusiveFile(tmp / name, "x").Ok());
        // Reading never follows the link and never waits for a FIFO's writer.
        auto digest = FileSha256(tmp / name);
        EXPECT_EQ(digest.Ok(), std::string(name) == "victim") << digest.error.text;
    }
    // Covers both ways to the file, by its own name and through the link.
    EXPECT_EQ(ReadText(victim), "keep");
    EXPECT_EQ(FileSha256(tmp / "fifo").error.text, "open " + (tmp / "fifo") + ": not a regular file");
}

}  // namespace
}  // namespace penvara::platform
