#include "config/settings.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

#include "support/temp_home.hpp"

namespace penvara::config {
namespace {

using testing::ReadText;
using testing::TempDir;
using testing::TempHome;
using testing::WriteText;

std::string SettingsFile(const TempHome& home) { return home / ".tolvex/penvara.json"; }

TEST(Settings, MissingFileGivesTheDefaultsAndCreatesOnlyTheSettingsFolder) {
    TempHome home;
    auto loaded = LoadPenvaraConfig();
    EXPECT_TRUE(loaded.Ok());
    EXPECT_EQ(loaded.value, (PenvaraConfig{"", 14, false, false, 260, false}));
    EXPECT_TRUE(std::filesystem::is_directory(home / ".tolvex"));
    EXPECT_FALSE(std::filesystem::exists(home / ".tolvex/logs"));
    auto logs = GetLogDir();
    EXPECT_EQ(logs.value, home / ".tolvex/logs");
    EXPECT_TRUE(std::filesystem::is_directory(logs.value));
}

TEST(Settings, ReaderRules) {
    struct Case {
        std::string text;
        PenvaraConfig expected;
    };
    const PenvaraConfig defaults = DefaultConfig();
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    for (const Case& c : std::vector<Case>{
             // Fields missing from a readable record stay at zero; the page applies its own fallbacks.
             {R"({"lastWorkspace":"/w"})", {"/w", 0, false, false, 0, false}},
             {R"({"FONTSIZE":20,"SidebarWidth":300,"extra":[1,2]})", {"", 20, false, false, 300, false}},
             {R"({"fontSize":null,"showToc":true})", {"", 0, false, true, 0, false}},
             {"null", {"", 0, false, false, 0, false}},
             // A value of the wrong type spoils the whole record.
             {R"({"lastWorkspace":"/w","sidebarWidth":"300"})", defaults},
             {R"({"fontSize":14.5})", defaults},
             {R"({"fontSize":99999999999999999999})", defaults},
             {"[1,2]", defaults},
             {"{not json", defaults},
             {"", defaults},
             // Nesting past the reader's depth limit is refused like any text that does not read.
             {R"({"lastWorkspace":"/w","extra":)" + deep + "}", defaults},
         }) {
        TempHome home;
        WriteText(SettingsFile(home), c.text);
        auto loaded = LoadPenvaraConfig();
        EXPECT_TRUE(loaded.Ok()) << c.text;
        EXPECT_EQ(loaded.value, c.expected) << c.text;
    }
}

TEST(Settings, WritesTheExactFileFormat) {
    TempHome home;
    ASSERT_TRUE(SavePenvaraConfig({"C:\\notes\\<a>&b\u2028é", 16, true, false, 300, true}).Ok());
    EXPECT_EQ(ReadText(SettingsFile(home)),
              "{\n"
              "  \"lastWorkspace\": \"C:\\\\notes\\\\\\u003ca\\u003e\\u0026b\\u2028é\",\n"
              "  \"fontSize\": 16,\n"
              "  \"showPreview\": true,\n"
              "  \"showToc\": false,\n"
              "  \"sidebarWidth\": 300,\n"
              "  \"docMode\": true\n"
              "}");
    struct stat st {};
    ASSERT_EQ(stat(SettingsFile(home).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(LoadPenvaraConfig().value, (PenvaraConfig{"C:\\notes\\<a>&b\u2028é", 16, true, false, 300, true}));
}

TEST(Settings, SavingAfterACorruptFileStartsFromTheDefaults) {
    TempHome home;
    WriteText(SettingsFile(home), R"({"lastWorkspace":"/old","fontSize":"big"})");
    ASSERT_TRUE(UpdatePenvaraConfig([](PenvaraConfig& c) { c.showPreview = true; }).Ok());
    EXPECT_EQ(LoadPenvaraConfig().value, (PenvaraConfig{"", 14, true, false, 260, false}));
}

TEST(Settings, OverlappingUpdatesLoseNoChange) {
    TempHome home;
    ASSERT_TRUE(SavePenvaraConfig({"", 0, false, false, 0, false}).Ok());
    std::vector<std::thread> writers;
    for (int i = 0; i < 8; ++i) {
        writers.emplace_back([] {
            for (int k = 0; k < 25; ++k) ASSERT_TRUE(UpdatePenvaraConfig([](PenvaraConfig& c) { ++c.fontSize; }).Ok());
        });
    }
    for (auto& t : writers) t.join();
    EXPECT_EQ(LoadPenvaraConfig().value.fontSize, 200);
}

unsigned ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(PrivateFiles, NewFoldersAndFilesAreTheOwnersOnly) {
    TempHome home;
    ASSERT_TRUE(SavePenvaraConfig(DefaultConfig()).Ok());
    ASSERT_TRUE(GetLogDir().Ok());
    EXPECT_EQ(ModeOf(home / ".tolvex"), 0700u);
    EXPECT_EQ(ModeOf(home / ".tolvex/logs"), 0700u);
    EXPECT_EQ(ModeOf(SettingsFile(home)), 0600u);
}

// A folder left open to others by an earlier version is closed at its first use, with its files; what
// a link in it names is not touched, and the owner keeps the right to run what was runnable.
TEST(PrivateFiles, FoldersOthersCouldEnterAreTightenedWithTheirFiles) {
    TempHome home;
    TempDir elsewhere;
    const std::string folder = home / ".tolvex";
    std::filesystem::create_directories(folder + "/logs");
    WriteText(SettingsFile(home), "{}");
    WriteText(folder + "/p2t_state.json", "{}");
    WriteText(folder + "/logs/penvara_2020-01-01.txt", "old");
    WriteText(folder + "/tool", "#!/bin/sh\n");
    WriteText(elsewhere / "shared.txt", "not ours to change");
    std::filesystem::create_symlink(elsewhere / "shared.txt", folder + "/link");
    for (const auto& [path, mode] :
         std::vector<std::pair<std::string, unsigned>>{{folder, 0755},
                                                       {folder + "/logs", 0775},
                                                       {SettingsFile(home), 0644},
                                                       {folder + "/p2t_state.json", 0666},
                                                       {folder + "/logs/penvara_2020-01-01.txt", 0644},
                                                       {folder + "/tool", 0755},
                                                       {elsewhere / "shared.txt", 0644}})
        ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;

    LoadPenvaraConfig();
    ASSERT_TRUE(GetLogDir().Ok());
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(ModeOf(folder + "/logs"), 0700u);
    EXPECT_EQ(ModeOf(SettingsFile(home)), 0600u);
    EXPECT_EQ(ModeOf(folder + "/p2t_state.json"), 0600u);
    EXPECT_EQ(ModeOf(folder + "/logs/penvara_2020-01-01.txt"), 0600u);
    EXPECT_EQ(ModeOf(folder + "/tool"), 0700u);
    EXPECT_EQ(ModeOf(elsewhere / "shared.txt"), 0644u);
}

}  // namespace
}  // namespace penvara::config
