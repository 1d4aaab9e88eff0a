/*
 * Runs the logger against a throwaway home folder and checks what ends up on disk: line formats,
 * file mode, appending and clean-up. Tests that write create the TempHome before the Logger, call
 * Startup, and then read the day's file back through TodaysLog. The clean-up test needs no Logger
 * object: it fills a folder, sets the ages with SetAge and calls the static CleanOldLogs.
 */
#include "logger/logger.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>

#include "platform/clock.hpp"
#include "platform/process_log.hpp"
#include "support/temp_home.hpp"

namespace penvara {
namespace {

namespace fs = std::filesystem;
using testing::ReadText;
using testing::TempHome;
using testing::WriteText;

// The date is taken at the call, so on 2 March 2025 the name ends in penvara_2025-03-02.txt.
std::string TodaysLog(const TempHome& home) {
    return home / (".tolvex/logs/penvara_" + platform::NowLocal("%Y-%m-%d") + ".txt");
}

// Stamps a link itself, not its target. A failed ASSERT ends only this helper, not the calling
// test.
void SetAge(const std::string& path, int days) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - days * 86400L;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(Logger, WritesStampedLinesWithLevelsAndRawBlocks) {
    TempHome home;
    Logger log;
    log.Info("Downloading Pandoc...");  // before Startup: dropped
    log.Startup(nullptr);
    log.Info("one");
    log.Warning("two\nlines");
    log.Error("three");
    auto written = log.Write("2025/03/02 09:05:01 from a library\n");
    EXPECT_TRUE(written.Ok());
    // 19 characters of date and time, 15 of text and the newline make 35: the count leaves out the
    // stamp and newline the logger adds.
    EXPECT_EQ(written.value, 35u);

    const std::string text = ReadText(TodaysLog(home));
    const std::string stamp = R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] )";
    // regex_match must fit the whole file, so the line logged before Startup would show up here.
    EXPECT_TRUE(std::regex_match(
        text, std::regex(stamp + R"(\[INFO\] one\n)" + stamp + R"(\[WARNING\] two\nlines\n)" + stamp +
                         R"(\[ERROR\] three\n)" + stamp + R"(2025/03/02 09:05:01 from a library\n\n)")))
        << text;
    struct stat st {};
    ASSERT_EQ(stat(TodaysLog(home).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Logger, TakesOverTheProcessLogOutput) {
    TempHome home;
    Logger log;
    log.Startup(nullptr);
    platform::ProcessLog("http: accept failed");
    const std::string text = ReadText(TodaysLog(home));
    EXPECT_TRUE(std::regex_match(
        text, std::regex(R"(\[[-0-9 :]+\] \d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} http: accept failed\n\n)")))
        << text;
}

TEST(Logger, TwoStartsOnOneDayAppendToOneFile) {
    TempHome home;
    {
        // The block ends the first logger, so the second one meets a finished file.
        Logger first;
        first.Startup(nullptr);
        first.Info("first run");
    }
    Logger second;
    second.Startup(nullptr);
    second.Info("second run");
    const std::string text = ReadText(TodaysLog(home));
    EXPECT_NE(text.find("[INFO] first run\n"), std::string::npos);
    EXPECT_NE(text.find("[INFO] second run\n"), std::string::npos);
    EXPECT_EQ(std::distance(fs::directory_iterator(home / ".tolvex/logs"), fs::directory_iterator{}), 1);
}

TEST(Logger, CleanUpRemovesOnlyOldFilesAndOldEmptyFolders) {
    TempHome home;
    const std::string logs = home / "logs";
    WriteText(logs + "/penvara_2020-01-01.txt", "old");
    WriteText(logs + "/notes.bak", "old, any name");
    WriteText(logs + "/penvara_recent.txt", "six days");
    WriteText(logs + "/full/keep.txt", "x");
    fs::create_directories(logs + "/empty");
    SetAge(logs + "/penvara_2020-01-01.txt", 30);
    SetAge(logs + "/notes.bak", 8);
    SetAge(logs + "/penvara_recent.txt", 6);
    SetAge(logs + "/full/keep.txt", 30);
    // Folders are aged last, because creating an entry inside renews a folder's modification time.
    SetAge(logs + "/full", 30);
    SetAge(logs + "/empty", 30);

    Logger::CleanOldLogs(logs);

    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(logs)) left.push_back(fs::relative(e.path(), logs).string());
    // Directory iteration has no fixed order.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"full", "full/keep.txt", "penvara_recent.txt"}));
}

}  // namespace
}  // namespace penvara
