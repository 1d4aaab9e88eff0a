/*
 * Runs the FileManager's document operations against a real temporary workspace and checks both
 * sides of each result: the Error text or value returned and what is left on disk. Files are
 * arranged through the fixture, the manager is called, and the folder is then looked at directly,
 * because a correct message with a wrong side effect has to fail too. Dialog tests swap the
 * desktop for a FakeShell that replies as told and records what it was asked. Several tests change
 * environment variables, which belong to the whole process, so these are set before the call that
 * depends on them.
 */
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "bridge/registry.hpp"
#include "config/settings.hpp"
#include "filemanager/records_json.hpp"
#include "filemanager/desktop_bus.hpp"
#include "support/fake_shell.hpp"
#include "filemanager/fixture.hpp"

namespace penvara::testing {
namespace {

namespace fs = std::filesystem;

using FileOpsTest = FileManagerTest;

// Uses stat, not lstat, so a link reports the mode of its target, and keeps just the nine
// permission bits. The struct starts zeroed, so a failed stat does not hand back a stray value.
unsigned ModeOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

// Waits a little for a file a child process writes.
std::string AwaitText(const std::string& path) {
    // At most 200 rounds of 25 ms, about five seconds; if the file never comes, the read below is
    // tried all the same.
    for (int i = 0; i < 200 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    // A file can exist before its writer has filled it, hence a little more time before it is
    // read.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return ReadText(path);
}

TEST_F(FileOpsTest, WriteFileCreatesFoldersAndReplacesTheWholeDocument) {
    const std::string path = ws / "a/b/note.md";
    // Neither a nor a/b exists yet, so the first write has to make both. The second text is
    // shorter on purpose: without truncation the tail of the first would remain.
    ASSERT_TRUE(fm.WriteFile(path, "a much longer first version").Ok());
    ASSERT_TRUE(fm.WriteFile(path, "short").Ok());
    EXPECT_EQ(ReadText(path), "short");
    EXPECT_EQ(ModeOf(path), 0644u);
    auto back = fm.ReadFile(path);
    ASSERT_TRUE(back.Ok());
    EXPECT_EQ(back.value, "short");

    // A saved document keeps its permission bits and a link stays a link to it.
    chmod(path.c_str(), 0600);
    // The 0600 just set differs from the 0644 of a new file, so the mode check below can tell a
    // kept mode from a fresh default.
    fs::create_symlink(path, ws / "link.md");
    ASSERT_TRUE(fm.WriteFile(ws / "link.md", "through the link").Ok());
    EXPECT_TRUE(fs::is_symlink(ws / "link.md"));
    EXPECT_EQ(ReadText(path), "through the link");
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(fs::directory_entry(ws / "a/b").is_directory(), true);
    // The link lies in the workspace itself, so a/b must hold note.md and nothing else.
    EXPECT_EQ(std::distance(fs::directory_iterator(ws / "a/b"), fs::directory_iterator()), 1)
        << "no temporary file left";
}

TEST_F(FileOpsTest, WriteFileBase64AcceptsPaddingOrNoneAndLineBreaks) {
    struct Case {
        std::string data;
        std::string result;  // the bytes, or the start of the error when `fails`
        bool fails = false;
    };
    // The order matters to the log checks at the end: row 0 is written to out0/file.bin, its text
    // has 16 characters and it decodes to the 11 bytes of "hello world".
    const Case cases[] = {
        {"aGVsbG8gd29ybGQ=", "hello world"},
        {"aGVsbG8gd29ybGQ", "hello world"},
        {"aGVs\r\nbG8g\n d29y bGQ=\n", "hello world"},
        {"aGVs\nbG8g d29ybGQ", "hello world"},
        {"AAEC/f7/", std::string("\x00\x01\x02\xfd\xfe\xff", 6)},
        {" \r\n \n", "empty base64 data", true},
        {"", "empty base64 data", true},
        {"AAEC-f7_", "base64 decode error: ", true},  // the URL-safe alphabet
        {"aGVsbG8=aGk=", "base64 decode error: ", true},
        {"aGVsbG8\t=", "base64 decode error: ", true},  // only line feeds, returns and blanks are ignored
        {"a", "base64 decode error: ", true},
    };
    int i = 0;
    for (const Case& c : cases) {
        // Each row gets a folder of its own, so nothing left by an earlier row can satisfy the
        // checks on files and folders.
        const std::string path = ws / ("out" + std::to_string(i++) + "/file.bin");
        Error e = fm.WriteFileBase64(path, c.data);
        if (!c.fails) {
            ASSERT_TRUE(e.Ok()) << c.data << ": " << e.text;
            EXPECT_EQ(ReadText(path), c.result) << c.data;
        } else {
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test; whatever detail follows the prefix is not compared.
            EXPECT_EQ(e.text.rfind(c.result, 0), 0u) << c.data << " gave " << e.text;
            EXPECT_FALSE(fs::exists(path));
            EXPECT_TRUE(fs::is_directory(fs::path(path).parent_path())) << "the folder is made before the check";
        }
    }
    const std::string log = LogText();
    EXPECT_NE(log.find("[INFO] WriteFileBase64: path=" + (ws / "out0/file.bin") + ", data_len=16\n"),
              std::string::npos);
    EXPECT_NE(log.find("[INFO] WriteFileBase64: decoded 11 bytes, writing to " + (ws / "out0/file.bin") + "\n"),
              std::string::npos);
    EXPECT_NE(log.find("[ERROR] WriteFileBase64: empty base64 data\n"), std::string::npos);
    // Matched up to the byte offset, which is left open.
    EXPECT_NE(log.find("[ERROR] WriteFileBase64: decode error: illegal base64 data at input byte "), std::string::npos);
}

TEST_F(FileOpsTest, ReadFileBase64GivesPaddedStandardBase64) {
    // Lengths 0 to 3 cover the padding: one byte needs two pads, two bytes need one, three need
    // none. The last row falls on the values 62 and 63, which must come out as + and / and not as
    // the - and _ of the URL-safe alphabet.
    for (const auto& [bytes, text] : std::vector<std::pair<std::string, std::string>>{
             {"", ""}, {"h", "aA=="}, {"he", "aGU="}, {"hel", "aGVs"}, {std::string("\xfb\xff\xbf", 3), "+/+/"}}) {
        auto read = fm.ReadFileBase64(Put("f.bin", bytes));
        ASSERT_TRUE(read.Ok());
        EXPECT_EQ(read.value, text);
    }
    EXPECT_FALSE(fm.ReadFileBase64(ws / "missing").Ok());
}

TEST_F(FileOpsTest, CreateRefusesExistingPathsWithTheirOwnTexts) {
    const std::string file = Put("there.md", "keep");
    fs::create_directories(ws / "dir");
    // Either kind of entry blocks either call. The text names what was to be created, not what
    // stands in the way, so CreateFile on a folder still says that a file exists.
    for (const std::string& p : {file, ws / "dir"}) {
        EXPECT_EQ(fm.CreateFile(p).text, "file already exists: " + p);
        EXPECT_EQ(fm.CreateFolder(p).text, "folder already exists: " + p);
    }
    // A refused creation must not have truncated the file it found.
    EXPECT_EQ(ReadText(file), "keep");

    ASSERT_TRUE(fm.CreateFile(ws / "new/deeper/empty.md").Ok());
    EXPECT_TRUE(fs::is_regular_file(ws / "new/deeper/empty.md"));
    EXPECT_EQ(fs::file_size(ws / "new/deeper/empty.md"), 0u);
    ASSERT_TRUE(fm.CreateFolder(ws / "x/y/z").Ok());
    EXPECT_TRUE(fs::is_directory(ws / "x/y/z"));
}

TEST_F(FileOpsTest, DeletePermanentlyRemovesFoldersWholeAndLinksAlone) {
    Put("tree/a/b/c.md");
    Put("kept/inside.md");
    // The link leads to a folder that has to survive: removing the link must not descend into its
    // target.
    fs::create_directory_symlink(ws / "kept", ws / "tree_link");
    ASSERT_TRUE(fm.DeletePermanently(ws / "tree").Ok());
    EXPECT_FALSE(fs::exists(ws / "tree"));
    ASSERT_TRUE(fm.DeletePermanently(ws / "tree_link").Ok());
    // Asks about the link itself; fs::exists would follow it and could not tell a removed link
    // from a dangling one.
    EXPECT_FALSE(fs::is_symlink(ws / "tree_link"));
    EXPECT_TRUE(fs::exists(ws / "kept/inside.md"));
    ASSERT_TRUE(fm.DeletePermanently(ws / "kept/inside.md").Ok());
    EXPECT_FALSE(fs::exists(ws / "kept/inside.md"));
    const std::string missing = ws / "missing";
    // The text names the failed system call, then the path, then the reason, the form also
    // expected below for open, stat and rename.
    EXPECT_EQ(fm.DeletePermanently(missing).text, "lstat " + missing + ": no such file or directory");
}

TEST_F(FileOpsTest, DeleteMovesToTheTrash) {
    const std::string dataHome = home / "data";
    // Moves the trash into the temporary home, so the account's own trash is neither filled nor
    // read. It has to be set before Delete looks for it.
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    Put("tree/a.md", "A");
    ASSERT_TRUE(fm.Delete(ws / "tree").Ok());
    EXPECT_FALSE(fs::exists(ws / "tree"));
    // The desktop trash layout keeps the item itself under files and a record with the same name
    // under info; both are needed for an item to be restored.
    EXPECT_EQ(ReadText(dataHome + "/Trash/files/tree/a.md"), "A");
    EXPECT_TRUE(fs::exists(dataHome + "/Trash/info/tree.trashinfo"));
    const std::string missing = ws / "missing";
    EXPECT_EQ(fm.Delete(missing).text, "lstat " + missing + ": no such file or directory");
}

TEST_F(FileOpsTest, RenameAndMoveNeverOverwrite) {
    const std::string a = Put("a.md", "A"), b = Put("b.md", "B");
    // Both members have the same signature, so one loop serves for both. A refused call moves
    // nothing, which lets the second round start from the same two files.
    for (auto move : {&FileManager::Rename, &FileManager::MoveFile}) {
        EXPECT_EQ((fm.*move)(a, b).text, "rename " + a + " " + b + ": file exists");
        EXPECT_EQ(ReadText(a), "A");
        EXPECT_EQ(ReadText(b), "B");
    }
    ASSERT_TRUE(fm.Rename(a, ws / "c.md").Ok());
    ASSERT_TRUE(fm.MoveFile(ws / "c.md", ws / "b_dir_missing.md").Ok());
    EXPECT_EQ(ReadText(ws / "b_dir_missing.md"), "A");
    EXPECT_FALSE(fm.Rename(ws / "nothing", ws / "d.md").Ok());
}

TEST_F(FileOpsTest, CopyFileMakesTheDestinationsFoldersOnlyForAReadableSource) {
    // The length is given because the text starts with a zero byte and would otherwise end there.
    const std::string src = Put("src.bin", std::string("\0\1binary", 8));
    ASSERT_TRUE(fm.CopyFile(src, ws / "deep/er/copy.bin").Ok());
    EXPECT_EQ(ReadText(ws / "deep/er/copy.bin"), ReadText(src));

    const std::string missing = ws / "missing.bin";
    EXPECT_EQ(fm.CopyFile(missing, ws / "never/copy.bin").text, "open " + missing + ": no such file or directory");
    // The source has to be opened before the destination's folders are made, or a failed copy
    // would leave an empty folder behind.
    EXPECT_FALSE(fs::exists(ws / "never"));
}

TEST_F(FileOpsTest, ExistenceAndInfoFollowTheMetadata) {
    const std::string file = Put("sub/Photo.JPG", "123");
    EXPECT_TRUE(fm.FileExists(file));
    EXPECT_TRUE(fm.FileExists(ws / "sub"));
    EXPECT_FALSE(fm.FileExists(ws / "nothing"));

    // The needless "./" shows that the path comes back exactly as given, while the name is still
    // worked out as Photo.JPG and the extension in lower case.
    const std::string given = ws / "sub/./Photo.JPG";
    auto info = fm.GetFileInfo(given);
    ASSERT_TRUE(info.Ok());
    EXPECT_EQ(info.value->name, "Photo.JPG");
    EXPECT_EQ(info.value->path, given) << "the argument is echoed";
    EXPECT_EQ(info.value->extension, ".jpg");
    EXPECT_EQ(info.value->size, 3);
    EXPECT_EQ(fm.GetFileInfo(ws / "nothing").error.text, "stat " + (ws / "nothing") + ": no such file or directory");
    fs::create_directories(ws / "sub.d");
    // A trailing slash must not empty the name, and the ".d" of a folder is not an extension.
    auto folder = fm.GetFileInfo(ws / "sub.d/");
    ASSERT_TRUE(folder.Ok());
    EXPECT_EQ(folder.value->name, "sub.d");
    EXPECT_TRUE(folder.value->isDir);
    EXPECT_EQ(folder.value->extension, "");
}

TEST_F(FileOpsTest, SaveConfigChangesTheViewAndKeepsTheWorkspace) {
    ASSERT_TRUE(fm.SaveConfig(18, true, false, 300, true).Ok());
    auto cfg = fm.LoadConfig();
    ASSERT_TRUE(cfg.Ok());
    // The first field is the workspace. SaveConfig is never given it, so it stays empty here and
    // must still hold the chosen folder in the second round.
    EXPECT_EQ(cfg.value, (config::PenvaraConfig{"", 18, true, false, 300, true}));

    UseWorkspace();
    ASSERT_TRUE(fm.SaveConfig(12, false, true, 200, false).Ok());
    EXPECT_EQ(fm.LoadConfig().value, (config::PenvaraConfig{ws.Str(), 12, false, true, 200, false}));
}

TEST_F(FileOpsTest, DialogsAskTheShellAndCancelGivesEmpty) {
    FakeShell shell;
    EXPECT_FALSE(fm.SelectFile({}).Ok()) << "no window yet";
    fm.Startup(&shell);
    // An empty reply stands for a cancelled dialog.
    shell.reply = std::string();
    EXPECT_EQ(fm.SelectFile({}).value, "");
    shell.reply = ws / "out.docx";
    EXPECT_EQ(fm.SelectFileToOpen({}).value, ws / "out.docx");
    // The call refused before Startup left no trace, so two requests are recorded. It is an ASSERT
    // because the lines below index the list.
    ASSERT_EQ(shell.asked.size(), 2u);
    // SelectFile is the saving dialog and SelectFileToOpen the opening one.
    EXPECT_EQ(shell.asked[0].kind, shell::FileDialogKind::Save);
    EXPECT_EQ(shell.asked[0].title, "选择保存路径");
    EXPECT_EQ(shell.asked[1].kind, shell::FileDialogKind::Open);
    EXPECT_EQ(shell.asked[1].title, "选择文件");
}

// The page hands the save dialog its folder, name and file types as one record through the bridge; a
// record with no folder (a cloud note) starts in the workspace, or in the home folder without one.
TEST_F(FileOpsTest, SaveDialogTakesItsPresetFromThePage) {
    FakeShell shell;
    fm.Startup(&shell);
    shell.reply = std::string();
    bridge::Registry registry;
    // Called through the registry rather than directly, so the conversion from JSON to the preset
    // record is tested as well.
    registry.Bind("filemanager.FileManager.SelectFile", fm, &FileManager::SelectFile, {"preset"});
    auto select = [&](const char* preset) {
        return registry.Call("filemanager.FileManager.SelectFile", bridge::Json::array({bridge::Json::parse(preset)}));
    };

    EXPECT_EQ(
        select(R"({"folder":"/docs","name":"paper.docx","filters":[{"name":"Word","patterns":["*.docx"]}]})").error,
        "");
    EXPECT_EQ(select("{}").error, "");
    // Order matters: the "{}" call above ran without a workspace and must start in the home
    // folder, the next one in the workspace.
    UseWorkspace();
    EXPECT_EQ(select(R"({"name":"note.html"})").error, "");
    ASSERT_EQ(shell.asked.size(), 3u);
    const auto& full = shell.asked[0].preset;
    EXPECT_EQ(full.folder, "/docs");
    EXPECT_EQ(full.name, "paper.docx");
    ASSERT_EQ(full.filters.size(), 1u);
    EXPECT_EQ(full.filters[0].name, "Word");
    EXPECT_EQ(full.filters[0].patterns, std::vector<std::string>{"*.docx"});
    EXPECT_EQ(shell.asked[1].preset.folder, home.Str());
    EXPECT_EQ(shell.asked[2].preset.folder, ws.Str());
    EXPECT_EQ(shell.asked[2].preset.name, "note.html");

    // The shapes that do not fit are text instead of a record, a number as name, a filter without
    // patterns, and patterns that are not a list.
    for (const char* wrong : {R"("paper.docx")", R"({"name":3})", R"({"filters":[{"name":"Word"}]})",
                              R"({"filters":[{"name":"Word","patterns":"*.docx"}]})"})
        EXPECT_NE(select(wrong).error, "") << wrong;
    EXPECT_EQ(shell.asked.size(), 3u) << "a malformed record opens no dialog";
}

TEST_F(FileOpsTest, DownloadsFolderIsUnderHome) {
    // With the variable gone and the configuration folder moved, settings of the account running
    // the tests cannot leak in.
    unsetenv("XDG_DOWNLOAD_DIR");
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    EXPECT_EQ(fm.GetDownloadsDir().value, home / "Downloads");
}

TEST_F(FileOpsTest, OpenInExplorerAsksTheDesktopFileManagerToShowTheItem) {
    DesktopBus bus;
    if (!bus.Started()) GTEST_SKIP() << "dbus-daemon is not installed";
    const std::string file = Put("dir with blanks/note.md");
    ASSERT_TRUE(fm.OpenInExplorer(file).Ok());
    // The item travels as a file URI, so the blanks in its path have to arrive as %20.
    EXPECT_EQ(bus.ShownItems(), std::vector<std::string>{"file://" + ws.Str() + "/dir%20with%20blanks/note.md"});
}

TEST_F(FileOpsTest, OpenInExplorerFallsBackToOpeningTheFolder) {
    // No session bus; a stand-in xdg-open on PATH records what it was asked to open.
    const std::string bin = ws / "bin";
    // The script writes to a .tmp name and then renames, so "opened" appears with its whole text.
    // It calls mv by full path, as PATH will hold nothing but this folder.
    WriteText(bin + "/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > \"" + (ws / "opened") + ".tmp\"\n/bin/mv \"" +
                                     (ws / "opened") + ".tmp\" \"" + (ws / "opened") + "\"\n");
    fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
    // No socket stands behind this address, so asking over the bus fails and the fallback is
    // taken.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (ws / "no-bus")).c_str(), 1);
    // The three results are kept and checked only once PATH is back, so an ASSERT that ends the
    // test early cannot leave the process with a broken PATH.
    const std::string oldPath = getenv("PATH");
    setenv("PATH", bin.c_str(), 1);
    Error shown = fm.OpenInExplorer(Put("docs/note.md"));
    // Here the program cannot be found at all; in the case after it, it runs and fails.
    setenv("PATH", "/nonexistent", 1);
    Error cannot = fm.OpenInExplorer(ws / "docs/note.md");
    // An xdg-open that finds no application for folders says so with its exit status.
    WriteText(bin + "/xdg-open", "#!/bin/sh\necho 'no method available' >&2\nexit 3\n");
    setenv("PATH", bin.c_str(), 1);
    Error noHandler = fm.OpenInExplorer(ws / "docs/note.md");
    setenv("PATH", oldPath.c_str(), 1);

    ASSERT_TRUE(shown.Ok()) << shown.text;
    // The opener is a process of its own and may write its file after the call has returned. It
    // must have been given the folder, not the note.
    EXPECT_EQ(AwaitText(ws / "opened"), ws / "docs");
    EXPECT_EQ(cannot.text, "exec: \"xdg-open\": executable file not found in $PATH");
    EXPECT_EQ(noHandler.text, "xdg-open: exit status 3");
}

}  // namespace
}  // namespace penvara::testing
