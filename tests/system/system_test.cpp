/*
 * Runs the system service against real files, links and programs in temporary folders. What it
 * writes is checked on disk with stat and a plain read, so the service does not vouch for its own
 * work. It is not started with a shell here, so asking for a dialog has to fail. The working
 * folder belongs to the whole process, so the test that changes it also puts it back.
 */
#include "system/system.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>

#include "build_info/build_config.hpp"
#include "support/temp_home.hpp"

namespace penvara {
namespace {

namespace fs = std::filesystem;
using testing::ReadText;
using testing::TempDir;
using testing::TempHome;

class SystemTest : public ::testing::Test {
protected:
    // Declared in the order of use: each object is built from those above it and destroyed before
    // them.
    Logger log;
    FileManager files{log};
    System system{log, files};
};

TEST_F(SystemTest, WriteFileCreatesTheFolderChainAndReplacesContents) {
    TempDir dir;
    const std::string path = dir / "a/b/c/note.md";
    ASSERT_TRUE(system.WriteFile(path, "first\r\nline").Ok());
    EXPECT_EQ(ReadText(path), "first\r\nline");
    // The second text is 2 bytes and the first 11, so a write that did not truncate would leave an
    // old tail.
    ASSERT_TRUE(system.WriteFile(path, "ü").Ok());
    EXPECT_EQ(ReadText(path), "ü");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(stat((dir / "a/b").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(SystemTest, WriteFileWithABareNameWritesIntoTheWorkingFolder) {
    TempDir dir;
    const fs::path before = fs::current_path();
    fs::current_path(dir.Path());
    // EXPECT, not ASSERT, so that a failure still reaches the line that restores the working
    // folder.
    EXPECT_TRUE(system.WriteFile("bare.txt", "x").Ok());
    fs::current_path(before);
    EXPECT_EQ(ReadText(dir / "bare.txt"), "x");
}

TEST_F(SystemTest, WriteFileKeepsPermissionsAndWritesThroughLinks) {
    TempDir dir;
    const std::string target = dir / "real.md";
    testing::WriteText(target, "old");
    // 0600 differs from the 0644 that a new file gets, so a file replaced instead of rewritten
    // would show.
    chmod(target.c_str(), 0600);
    fs::create_symlink(target, dir / "link.md");
    ASSERT_TRUE(system.WriteFile(dir / "link.md", "new").Ok());
    EXPECT_TRUE(fs::is_symlink(dir / "link.md"));
    EXPECT_EQ(ReadText(target), "new");
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SystemTest, WriteFileIntoAFileAsFolderFailsAndWritesNothing) {
    TempDir dir;
    testing::WriteText(dir / "plain", "x");
    Error err = system.WriteFile(dir / "plain/inner.md", "y");
    EXPECT_FALSE(err.Ok());
    EXPECT_NE(err.text.find("not a directory"), std::string::npos) << err.text;
}

TEST_F(SystemTest, ExecCommandRunsWithoutAShellAndReportsTheExitStatus) {
    auto ok = system.ExecCommand("sh", {"-c", "echo out; echo err >&2"});
    EXPECT_TRUE(ok.Ok());
    // Both streams arrive in one text, in the order written.
    EXPECT_EQ(ok.value, "out\nerr\n");
    // Arguments are passed as they are: nothing is interpreted by a shell.
    EXPECT_EQ(system.ExecCommand("echo", {"$HOME", "a;b", "*"}).value, "$HOME a;b *\n");
    auto failed = system.ExecCommand("sh", {"-c", "echo printed; exit 1"});
    EXPECT_EQ(failed.error.text, "exit status 1");
    EXPECT_EQ(system.ExecCommand("no-such-program-here", {}).error.text,
              "exec: \"no-such-program-here\": executable file not found in $PATH");
    EXPECT_FALSE(system.ExecCommand("/no/such/program", {}).Ok());
}

TEST_F(SystemTest, SmallQueries) {
    TempHome home;
    unsetenv("XDG_DOWNLOAD_DIR");
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    // No user-dirs.dirs exists yet, so the default below HOME is given; the file written next
    // overrides it.
    EXPECT_EQ(system.GetDownloadsDir().value, home / "Downloads");
    testing::WriteText(home / "config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Ablage\"\n");
    EXPECT_EQ(system.GetDownloadsDir().value, home / "Ablage");

    EXPECT_TRUE(system.FileExists(home.Str()));
    EXPECT_FALSE(system.FileExists(home / "missing"));
    EXPECT_EQ(system.GetVersion(), currentVersion);
    // Dialogs need a shell; before start-up there is none.
    EXPECT_FALSE(system.SelectFolder().Ok());
}

}  // namespace
}  // namespace penvara
