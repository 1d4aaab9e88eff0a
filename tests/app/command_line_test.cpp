/*
 * Checks how the program's arguments are read and what it does with them. Parsing and start-path
 * resolution are called directly, while the tests about exit status and printed text run the built
 * program at PENVARA_EXE and capture its output. Temporary folders keep those runs apart from the
 * user's own files.
 */
#include "app/command_line.hpp"

#include "app/app.hpp"

#include <filesystem>
#include <gtest/gtest.h>

#include "platform/process.hpp"
#include "support/temp_home.hpp"

namespace penvara {
namespace {

TEST(CommandLine, AcceptsTheDocumentedForms) {
    auto none = ParseCommandLine({});
    ASSERT_TRUE(none.Ok());
    EXPECT_FALSE(none.value.serve);
    // The port has its default even without --serve, although giving --port without --serve is an
    // error.
    EXPECT_EQ(none.value.port, 10750);

    auto serve = ParseCommandLine({"--serve", "--port", "8123"});
    ASSERT_TRUE(serve.Ok());
    EXPECT_TRUE(serve.value.serve);
    EXPECT_EQ(serve.value.port, 8123);

    // The joined form works, and --port may come before --serve, so whether the port is allowed
    // can only be judged once the whole list is read.
    EXPECT_EQ(ParseCommandLine({"--port=9000", "--serve"}).value.port, 9000);
    EXPECT_TRUE(ParseCommandLine({"--help"}).value.help);
    EXPECT_TRUE(ParseCommandLine({"--version"}).value.version);

    EXPECT_EQ(ParseCommandLine({}).value.path, "");
    // The folder may stand between options; it is not taken for a value of --serve.
    auto withFolder = ParseCommandLine({"--serve", "/home/me/notes", "--port", "8123"});
    ASSERT_TRUE(withFolder.Ok());
    EXPECT_EQ(withFolder.value.path, "/home/me/notes");
    EXPECT_EQ(withFolder.value.port, 8123);
    // Parsing keeps a relative path as typed; ResolveStartPath is what makes it absolute.
    EXPECT_EQ(ParseCommandLine({"relative/notes"}).value.path, "relative/notes");
}

TEST(CommandLine, RejectsBadArguments) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // The port cases cover both ends of the range and trailing text: "80x" is refused whole, not
    // read as 80. An empty argument is an error, unlike no argument, which leaves the path empty.
    for (const Case& c : std::vector<Case>{
             {{"--bogus"}, "unknown option: --bogus"},
             {{"--serve", "--port"}, "option --port needs a value"},
             {{"--serve", "--port", "0"}, "invalid port \"0\": expected a number from 1 to 65535"},
             {{"--serve", "--port", "70000"}, "invalid port \"70000\": expected a number from 1 to 65535"},
             {{"--serve", "--port", "80x"}, "invalid port \"80x\": expected a number from 1 to 65535"},
             {{"--port", "8000"}, "option --port is only used with --serve"},
             {{"notes", "more"}, "unexpected argument: more (only one FOLDER or FILE may be given)"},
             {{""}, "FOLDER or FILE must not be empty"},
         }) {
        auto parsed = ParseCommandLine(c.args);
        EXPECT_FALSE(parsed.Ok()) << c.error;
        EXPECT_EQ(parsed.error.text, c.error);
    }
}

TEST(CommandLine, AnUnusableFolderStopsTheProgramWithStatusTwo) {
    testing::TempHome home;
    const std::string missing = home / "missing";
    struct Case {
        std::string folder;
        std::string message;
    };
    for (const Case& c : {Case{missing, "path does not exist: stat " + missing + ": no such file or directory"},
                          Case{"/dev/null", "path is not a directory"}}) {
        // Browser mode checks it itself; window mode hands the arguments to the window's program, which
        // checks them before it opens a display.
        for (const std::vector<std::string>& mode : {std::vector<std::string>{"--serve", "--port", "1"}, {}}) {
            // An empty mode is window mode, so the folder is then the only argument. The size
            // printed on a failure tells the two apart: 3 for browser mode, 0 for window mode.
            auto args = mode;
            args.push_back(c.folder);
            auto run = platform::RunCaptured(PENVARA_EXE, args);
            // RunCaptured reports a non-zero exit as an error but still hands over the output, so
            // both can be checked.
            EXPECT_EQ(run.error.text, "exit status 2") << mode.size();
            EXPECT_EQ(run.output, "penvara: cannot open folder " + c.folder + ": " + c.message + "\n") << mode.size();
        }
    }
    // None of the four runs may have written the settings file: the folder is refused before that.
    EXPECT_FALSE(std::filesystem::exists(home / ".tolvex/penvara.json"));
}

TEST(CommandLine, WindowModeWithoutTheWindowProgramFailsAndSaysWhere) {
    testing::TempDir dir;
    // The copy sits in a bin folder of its own because the program looks both beside itself and in
    // ../libexec/penvara; neither place holds the window program here.
    const std::string alone = dir / "bin/penvara";
    std::filesystem::create_directories(dir / "bin");
    std::filesystem::copy_file(PENVARA_EXE, alone);
    std::filesystem::permissions(alone, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    auto run = platform::RunCaptured(alone, {});
    // Status 1 sets this failure apart from an unusable folder, which gives 2.
    EXPECT_EQ(run.error.text, "exit status 1");
    EXPECT_EQ(run.output, "Error: cannot start the window (" + (dir / "bin/penvara-window") +
                              ": No such file or directory, " + (dir / "libexec/penvara/penvara-window") +
                              ": No such file or directory)\n");
}

TEST(CommandLine, AFileOpensInItsFolderAndAFolderIsTheWorkspace) {
    testing::TempDir dir;
    testing::WriteText(dir / "notes/a.md", "");
    const std::filesystem::path before = std::filesystem::current_path();
    // The relative case "notes/./a.md" is resolved against the working folder, so that has to be
    // the temporary one; the "./" must be gone from the result.
    std::filesystem::current_path(dir.Path());
    struct Case {
        std::string path, folder, file;
    } cases[] = {
        {dir / "notes/a.md", dir / "notes", dir / "notes/a.md"},
        {"notes/./a.md", dir / "notes", dir / "notes/a.md"},
        {dir / "notes", dir / "notes", ""},
        {dir / "missing.md", dir / "missing.md", ""},  // left to the workspace check, which refuses it
    };
    for (const auto& c : cases) {
        auto target = ResolveStartPath(c.path);
        ASSERT_TRUE(target.Ok()) << c.path;
        EXPECT_EQ(target.value.folder, c.folder) << c.path;
        EXPECT_EQ(target.value.file, c.file) << c.path;
    }
    // The working folder belongs to the whole process, so it is put back for the tests that
    // follow.
    std::filesystem::current_path(before);
}

}  // namespace
}  // namespace penvara
