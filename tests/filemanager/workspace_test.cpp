/*
 * Checks how a FileManager takes on, remembers and restores its workspace, whether the folder
 * comes from a direct call, the stored settings, a dialog or the command line. The tests compare
 * the path the manager reports, the one kept in the settings, and the state of the image server,
 * where port 0 means it has not started. Refused or cancelled choices must leave all of these as
 * they were.
 */
#include "filemanager/workspace.hpp"

#include <atomic>
#include <thread>

#include "config/settings.hpp"
#include "support/fake_shell.hpp"
#include "filemanager/fixture.hpp"

namespace penvara::testing {
namespace {

namespace fs = std::filesystem;

using WorkspaceTest = FileManagerTest;

// Goes through the config loader rather than the manager, so a test can tell a remembered path
// from one that only `fm` holds.
std::string StoredWorkspace() { return config::LoadPenvaraConfig().value.lastWorkspace; }

TEST_F(WorkspaceTest, SetWorkspaceChecksThePathAndRemembersIt) {
    const std::string file = Put("file.md");
    const std::string missing = ws / "missing";
    EXPECT_EQ(fm.SetWorkspace(file).text, "path is not a directory");
    EXPECT_EQ(fm.SetWorkspace(missing).text, "path does not exist: stat " + missing + ": no such file or directory");
    EXPECT_EQ(fm.GetWorkspace(), "");
    EXPECT_FALSE(fs::exists(home / ".tolvex/penvara.json"));

    // The path is kept as given, neither cleaned nor made absolute.
    const std::string given = ws.Str() + "/./";
    ASSERT_TRUE(fm.SetWorkspace(given).Ok());
    EXPECT_EQ(fm.GetWorkspace(), given);
    EXPECT_EQ(StoredWorkspace(), given);
    EXPECT_NE(server.Port(), 0) << "the first workspace starts the image server";
    EXPECT_FALSE(fs::exists(Imgs())) << "without making an image folder in it";
}

TEST_F(WorkspaceTest, StartupRestoresAnExistingLastWorkspaceAndStartsTheImageServer) {
    ASSERT_TRUE(config::UpdatePenvaraConfig([&](config::PenvaraConfig& c) { c.lastWorkspace = ws.Str(); }).Ok());
    fm.Startup(nullptr);
    EXPECT_EQ(fm.GetWorkspace(), ws.Str());
    // Startup makes the image folder, whereas SetWorkspace and OpenFolder start the server without
    // it.
    EXPECT_TRUE(fs::is_directory(Imgs()));
    EXPECT_NE(server.Port(), 0);
}

TEST_F(WorkspaceTest, StartupWithoutAUsableLastWorkspaceStaysWithout) {
    // Nothing stored, a path that does not exist, and a path to a regular file.
    for (std::string last : {std::string(), ws / "deleted", Put("a_file")}) {
        ASSERT_TRUE(config::UpdatePenvaraConfig([&](config::PenvaraConfig& c) { c.lastWorkspace = last; }).Ok());
        // A new manager for each value keeps them apart, while the shared server lets one port
        // check after the loop cover all three.
        FileManager fresh{log, server};
        fresh.Startup(nullptr);
        EXPECT_EQ(fresh.GetWorkspace(), "") << last;
    }
    EXPECT_EQ(server.Port(), 0) << "no image server was started";
    EXPECT_FALSE(fs::exists(Imgs()));
}

TEST_F(WorkspaceTest, OpenFolderAsksForAFolderAndRemembersTheChoice) {
    FakeShell shell;
    fm.Startup(&shell);

    // An empty string in a successful reply means cancelled, which OpenFolder passes on as
    // success; only a Failure becomes an error.
    shell.reply = std::string();  // cancelled
    auto cancelled = fm.OpenFolder();
    EXPECT_TRUE(cancelled.Ok());
    EXPECT_EQ(cancelled.value, "");
    EXPECT_FALSE(fs::exists(home / ".tolvex/penvara.json")) << "a cancelled choice writes nothing";

    shell.reply = Result<std::string>::Failure("dialog broke");
    EXPECT_EQ(fm.OpenFolder().error.text, "dialog broke");

    shell.reply = ws.Str();
    auto chosen = fm.OpenFolder();
    ASSERT_TRUE(chosen.Ok());
    EXPECT_EQ(chosen.value, ws.Str());
    EXPECT_EQ(fm.GetWorkspace(), ws.Str());
    EXPECT_EQ(StoredWorkspace(), ws.Str());
    EXPECT_NE(LogText().find("[INFO] Workspace set to: " + ws.Str() + "\n"), std::string::npos);
    ASSERT_EQ(shell.asked.size(), 3u);
    EXPECT_EQ(shell.asked[0].kind, shell::FileDialogKind::Folder);
    EXPECT_EQ(shell.asked[0].title, "选择工作区文件夹");
    EXPECT_NE(server.Port(), 0) << "the first workspace chosen starts the image server";
    EXPECT_EQ(server.Folder(), Imgs());
    EXPECT_FALSE(fs::exists(Imgs()));
}

TEST_F(WorkspaceTest, RememberingACommandLineFolderStoresItsAbsolutePath) {
    const fs::path before = fs::current_path();
    fs::create_directories(ws / "notes");
    fs::current_path(ws.Path());
    Error ok = RememberWorkspaceFolder("notes/");
    Error bad = RememberWorkspaceFolder("missing");
    // Restored before any assertion, because a failing ASSERT returns at once and would leave the
    // whole process in the test's folder.
    fs::current_path(before);
    ASSERT_TRUE(ok.Ok()) << ok.text;
    // The relative "notes/" is resolved against the current folder and loses its trailing slash.
    EXPECT_EQ(StoredWorkspace(), ws / "notes");
    EXPECT_EQ(bad.text.rfind("path does not exist: ", 0), 0u) << bad.text;
    EXPECT_EQ(StoredWorkspace(), ws / "notes");
}

TEST_F(WorkspaceTest, OverlappingSwitchesNeverShowAHalfWrittenPath) {
    // The names differ greatly in length, so a read that mixed the two paths would equal neither.
    const std::string a = ws / "a_rather_long_folder_name_for_workspace_one";
    const std::string b = ws / "b";
    fs::create_directories(a);
    fs::create_directories(b);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; i < 300; ++i) ASSERT_TRUE(fm.SetWorkspace(i % 2 ? a : b).Ok());
        stop = true;
    });
    while (!stop) {
        std::string seen = fm.GetWorkspace();
        // Empty is allowed because the reader may run before the first switch.
        ASSERT_TRUE(seen.empty() || seen == a || seen == b) << seen;
    }
    writer.join();
}

}  // namespace
}  // namespace penvara::testing
