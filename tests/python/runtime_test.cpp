// The private runtime's paths, the reading of Python's error output, and what needs no environment.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <memory>

#include "python/module_names.hpp"
#include "python/python_manager.hpp"
#include "python/standin.hpp"
#include "support/temp_home.hpp"

namespace penvara {
namespace {

using testing::TempHome;

// The quoted name is required: the unquoted ImportError form yields an empty name. When the text
// holds both kinds of error, the ModuleNotFoundError decides even if it comes later, so the
// two-line case gives torch and not yaml. Colour codes between the words and around the quotes
// must not hide the name.
TEST(MissingModule, ReadsTheNameFromEitherForm) {
    struct Case {
        std::string text, name;
    } cases[] = {
        {"ModuleNotFoundError: No module named 'cv2'", "cv2"},
        {"\x1b[31mModuleNotFoundError: No module named \x1b[1m'cv2'\x1b[0m", "cv2"},
        {"ModuleNotFoundError: No module named \"a.b\"", "a.b"},
        {"ImportError: No module named yaml", ""},
        {"ImportError: No module named 'yaml'", "yaml"},
        {"ImportError: No module named 'yaml'\nModuleNotFoundError: No module named 'torch'", "torch"},
        {"Traceback: nothing missing", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseMissingModule(c.text), c.name) << c.text;
    // Both the colour sequence ending in m and the erase sequence ending in K must go, while the
    // plain space before "done" stays.
    EXPECT_EQ(StripAnsi("\x1b[0;32mok\x1b[K done"), "ok done");
}

// The folder name joins the first two version parts without the dot, so 3.13.7 and 3.13.2 both
// lead to Python313 and the patch number plays no role.
TEST(RuntimePaths, FollowTheCacheFolderAndTheFirstTwoParts) {
    TempHome home;
    Logger log;
    PythonManager python(log);
    // A value inherited from the developer's session would override the default .cache folder
    // under the home and break the next two expectations.
    unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(python.GetPythonPath("3.13.7").value, home / ".cache/Programs/Python/Python313/bin/python");
    EXPECT_EQ(python.GetPipPath("3.13.2").value, home / ".cache/Programs/Python/Python313/bin/pip");
    // The manager already exists at this point, so the changed path shows that the variable is
    // read on each lookup and not kept from construction.
    setenv("XDG_CACHE_HOME", (home / "xdg").c_str(), 1);
    EXPECT_EQ(python.GetPythonPath("3.12").value, home / "xdg/Programs/Python/Python312/bin/python");
    unsetenv("XDG_CACHE_HOME");

    // A version becomes part of a path, so it has to be numeric with at least two parts. The third
    // string would climb out of the cache folder if it were pasted in unchecked. The path getters
    // echo the rejected input in their error, while the two yes/no queries answer false.
    for (std::string bad : {"3", "", "3./../../../tmp/x.1", "a.b.c"}) {
        EXPECT_EQ(python.GetPythonPath(bad).error.text, "invalid version: " + bad);
        EXPECT_EQ(python.GetPipPath(bad).error.text, "invalid version: " + bad);
        EXPECT_FALSE(python.CheckVersion(bad));
        EXPECT_FALSE(python.IsPackageInstalled(bad, "pix2text"));
    }
}

// Presence of the two files is what counts: they are written empty, so no answer here can come
// from running them.
TEST(RuntimePaths, AnExistingInterpreterAndPipNeedNoInstallation) {
    TempHome home;
    Logger log;
    PythonManager python(log);
    EXPECT_FALSE(python.CheckVersion("3.13.7"));
    testing::WriteText(python.GetPythonPath("3.13.7").value, "");
    testing::WriteText(python.GetPipPath("3.13.7").value, "");
    // Asking for 3.13.2 finds the files written for 3.13.7, because both share the Python313
    // folder.
    EXPECT_TRUE(python.CheckVersion("3.13.2"));
    EXPECT_EQ(python.InstallPython("3.13.7").text, "");
}

// Three calls go through one fake pip, and its record of arguments shows the exact command lines.
// An installation gets the index appended after the packages, whereas a package query is a plain
// "show" without any index.
TEST(PipInstall, PassesThePackagesAndTheIndexInOrder) {
    TempHome home;
    Logger log;
    // The test later reads the log folder under the temporary home, so the logger is started
    // before the failing installation is reported to it.
    log.Startup(nullptr);
    PythonManager python(log);
    setenv("PENVARA_PACKAGE_INDEX", "http://127.0.0.1:9/simple", 1);
    // A pip that records its arguments, knows only "present" and fails every installation.
    std::string pip = python.GetPipPath("3.13.7").value;
    // The script appends its arguments to a file named args in its own folder, one line a call, so
    // the order of calls can be checked too. It exits 0 for "show present" alone; anything else
    // prints "refused" and exits 1.
    testing::WriteText(pip,
                       "#!/bin/sh\necho \"$@\" >>\"$(dirname \"$0\")/args\"\n"
                       "[ \"$1 $2\" = \"show present\" ] && exit 0\necho refused; exit 1\n");
    // The script is started as a program, which needs the execute permission.
    std::filesystem::permissions(pip, std::filesystem::perms::owner_all);

    EXPECT_EQ(python.PipInstall("3.13.7", {"a", "b"}).text, "exit status 1");
    EXPECT_TRUE(python.IsPackageInstalled("3.13.7", "present"));
    EXPECT_FALSE(python.IsPackageInstalled("3.13.7", "absent"));
    EXPECT_EQ(testing::ReadText(std::filesystem::path(pip).parent_path() / "args"),
              "install a b -i http://127.0.0.1:9/simple\nshow present\nshow absent\n");
    // The log's file name is not assumed: the contents of all files in the folder are joined and
    // searched.
    std::string logged;
    for (const auto& entry : std::filesystem::directory_iterator(home / ".tolvex/logs"))
        logged += testing::ReadText(entry.path());
    // The entry must carry both the exit status and what pip printed, since the returned error
    // text holds the status alone.
    EXPECT_NE(logged.find("[ERROR] pip install failed: exit status 1\nrefused\n"), std::string::npos);
    unsetenv("PENVARA_PACKAGE_INDEX");
}

// A link to the system's python3 plays the private interpreter of a made-up version 3.99, whose
// folder holds no pip. That gives real script runs without an installation, and a certain failure
// once a missing module makes the manager turn to pip.
TEST(RunScript, ReportsTheScriptsOutputAndFailure) {
    TempHome home;
    Logger log;
    PythonManager python(log);
    auto interpreter = python.GetPythonPath("3.99.0").value;
    std::filesystem::create_directories(std::filesystem::path(interpreter).parent_path());
    std::filesystem::create_symlink("/usr/bin/python3", interpreter);

    auto ok = python.RunScript("3.99.0", "print('hello')");
    EXPECT_EQ(ok.error.text, "");
    EXPECT_EQ(ok.value, "hello\n");
    // The script writes to stderr and exits with 3; the status must show up in the error, and the
    // stderr text must not be handed over as output.
    auto failed = python.RunScript("3.99.0", "import sys\nprint('bad', file=sys.stderr)\nsys.exit(3)");
    EXPECT_EQ(failed.error.text, "exit status 3");
    EXPECT_EQ(failed.value, "") << "a failure carries no output";
    // No pip in this environment: the missing module's installation fails and its error is returned.
    auto missing = python.RunScript("3.99.0", "import surely_not_a_module_here");
    EXPECT_NE(missing.error.text.find("fork/exec"), std::string::npos);
    // The script files are gone.
    for (const auto& entry : std::filesystem::directory_iterator(home / ".tolvex"))
        EXPECT_EQ(entry.path().filename().string().rfind("script_", 0), std::string::npos);
    // A command that fails at once is still a success for the caller.
    EXPECT_EQ(python.RunCommand("3.99.0", {"-c", "raise SystemExit(1)"}).text, "");
}

// The command prints about every 10 ms and never ends by itself, so the manager is dropped while
// output is still arriving. A reader that outlived it would touch freed memory.
TEST(RunCommand, DroppingTheManagerWhileTheCommandWritesLeavesNoReaderBehind) {
    TempHome home;
    Logger log;
    auto python = std::make_unique<PythonManager>(log);
    auto interpreter = python->GetPythonPath("3.99.0").value;
    std::filesystem::create_directories(std::filesystem::path(interpreter).parent_path());
    std::filesystem::create_symlink("/usr/bin/python3", interpreter);
    std::string pidFile = home / "command.pid";
    // RunCommand has to return although the command loops forever. The script writes its process
    // id under a temporary name and then renames it; a rename is atomic, so whoever sees the final
    // name can read the complete number.
    ASSERT_EQ(python
                  ->RunCommand("3.99.0", {"-c",
                                          "import os, sys, time\n"
                                          "open(sys.argv[1] + '.new', 'w').write(str(os.getpid()))\n"
                                          "os.rename(sys.argv[1] + '.new', sys.argv[1])\n"
                                          "while True:\n print('still here', flush=True)\n time.sleep(0.01)",
                                          pidFile})
                  .text,
              "");
    // Waiting for the file proves that the interpreter is up and about to print before the manager
    // is dropped.
    ASSERT_TRUE(testing::WaitFor([&] { return std::filesystem::exists(pidFile); }, 20));
    // Its readers used the manager's logger through the manager: they must end with it, not after it.
    python.reset();
    // The test ends the command itself and does not count on the manager's destruction to do so;
    // otherwise the endless loop could outlive the test.
    pid_t pid = std::stoi(testing::ReadText(pidFile));
    kill(pid, SIGKILL);
    platform::WaitExit(pid);
}

}  // namespace
}  // namespace penvara
