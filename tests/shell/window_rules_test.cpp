/*
 * Checks two sets of rules for the window: which addresses it may show, and how its stored data is
 * kept private on disk. The address tests feed tables of URIs to IsAppPage and JudgeNavigation,
 * which need no window for that. The storage tests create real folders and files, run the platform
 * helpers on them and read the resulting permission bits back through ModeOf.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>

#include "shell/window/page_rules.hpp"
#include "platform/private_files.hpp"
#include "support/temp_home.hpp"

namespace penvara::shell {
namespace {

// The address must be the index page exactly, optionally followed by a fragment or a query. A
// plain prefix comparison would also admit index.html.evil, and a loose host check would admit
// app.evil or apps.
TEST(PageRules, OnlyTheAppsPageHoldsTheWindow) {
    for (const char* uri :
         {"penvara://app/index.html", "penvara://app/index.html#token=1", "penvara://app/index.html?x"})
        EXPECT_TRUE(IsAppPage(uri)) << uri;
    for (const char* uri : {"penvara://app/index.html.evil", "penvara://app/api/local-file?path=/tmp/a.svg",
                            "penvara://app.evil/index.html", "penvara://apps/index.html",
                            "http://127.0.0.1:8/index.html", "about:blank", ""})
        EXPECT_FALSE(IsAppPage(uri)) << uri;
}

// The click matters for web addresses: the same http address opens outside when clicked and is
// refused when a page navigates by itself. The app's own addresses are followed without a click,
// including local-file, which IsAppPage rejects as the window's page. Other schemes are refused
// even when clicked.
TEST(PageRules, NavigationsFollowOnlyTheAppAndOpenClickedWebAddressesOutside) {
    struct Case {
        const char* uri;
        bool clicked;
        Navigation verdict;
    };
    const Case cases[] = {
        {"penvara://app/index.html", false, Navigation::Follow},
        {"penvara://app/api/local-file?path=/a.png", false, Navigation::Follow},
        {"http://127.0.0.1:4000/take-over", true, Navigation::OpenOutside},
        {"https://example.org/", true, Navigation::OpenOutside},
        {"http://127.0.0.1:4000/take-over", false, Navigation::Refuse},
        {"penvara://app.evil/index.html", true, Navigation::Refuse},
        {"file:///etc/passwd", true, Navigation::Refuse},
        {"data:text/html,<p>x", true, Navigation::Refuse},
        {"javascript:alert(1)", true, Navigation::Refuse},
        {"about:blank", true, Navigation::Refuse},
        {"about:srcdoc", false, Navigation::Refuse},
        {"", true, Navigation::Refuse},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JudgeNavigation(c.uri, c.clicked), c.verdict) << c.uri << " clicked=" << c.clicked;
}

// Uses lstat, so a link would be reported itself and not its target. The mask keeps the permission
// bits with setuid, setgid and sticky, and drops the file type. The zeroed struct yields mode 0 if
// the call fails.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(PrivateStorage, FoldersAre0700AndTheCookieJar0600EvenWhenAnOlderRunLeftThemOpen) {
    testing::TempDir dir;
    // Neither this folder nor its parent "share" exists yet, so the helper has to create both
    // levels.
    const std::string fresh = dir / "share/penvara";
    const std::string old = dir / "old";
    std::filesystem::create_directories(old);
    chmod(old.c_str(), 0755);
    testing::WriteText(old + "/cookies.sqlite", "jar");
    testing::WriteText(old + "/cookies.sqlite-wal", "log");
    // Set explicitly, so the starting mode does not depend on the umask of whoever runs the test.
    chmod((old + "/cookies.sqlite").c_str(), 0644);
    chmod((old + "/cookies.sqlite-wal").c_str(), 0644);

    for (const std::string& folder : {fresh, old}) {
        ASSERT_TRUE(platform::MakePrivateFolder(folder).Ok()) << folder;
        EXPECT_EQ(ModeOf(folder), 0700u) << folder;
        ASSERT_TRUE(platform::MakePrivateDatabaseFile(folder + "/cookies.sqlite").Ok()) << folder;
        EXPECT_EQ(ModeOf(folder + "/cookies.sqlite"), 0600u) << folder;
    }
    // The write-ahead log holds recent database content, so it has to be tightened along with the
    // jar. Existing data must survive this, and for a fresh jar no log file may be invented.
    EXPECT_EQ(ModeOf(old + "/cookies.sqlite-wal"), 0600u);
    EXPECT_EQ(testing::ReadText(old + "/cookies.sqlite"), "jar");
    EXPECT_FALSE(std::filesystem::exists(fresh + "/cookies.sqlite-wal"));
}

// Changing the mode through a link would alter a file elsewhere, so both helpers must fail on one.
// The target starts at 0644 and must still have that mode at the end, which shows that nothing was
// changed before the refusal.
TEST(PrivateStorage, RefusesALinkInPlaceOfTheJarOrTheFolder) {
    testing::TempDir dir;
    const std::string target = dir / "elsewhere";
    testing::WriteText(target, "someone else's");
    chmod(target.c_str(), 0644);
    std::filesystem::create_directories(dir / "jar");
    std::filesystem::create_symlink(target, dir / "jar/cookies.sqlite");
    std::filesystem::create_directory_symlink(dir / "jar", dir / "linked");

    EXPECT_FALSE(platform::MakePrivateDatabaseFile(dir / "jar/cookies.sqlite").Ok());
    EXPECT_FALSE(platform::MakePrivateFolder(dir / "linked").Ok());
    EXPECT_EQ(ModeOf(target), 0644u);
}

}  // namespace
}  // namespace penvara::shell
