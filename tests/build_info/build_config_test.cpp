/*
 * Checks which values ApplyBuildConfig takes from a JSON document and which built-in ones it
 * leaves alone. The version and the addresses are process-wide variables, so the tests set them
 * before applying a document.
 */
#include "build_info/build_config.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace penvara {
namespace {

struct VersionCase {
    const char* document;
    const char* version;
    const char* feed;
};

TEST(BuildConfig, DecodesOrKeepsTheBuiltInValues) {
    const std::string builtInFeed = kDefaultUpdateUrl;
    // An empty, missing or wrongly typed field keeps the built-in value, as does text that is not
    // JSON.
    for (const VersionCase& c : std::vector<VersionCase>{
             {R"({"name":"x","info":{"productVersion":"0.2.0","updateUrl":"https://feed.example"}})", "0.2.0",
              "https://feed.example"},
             {R"({"info":{"productVersion":"","updateUrl":""}})", kBuiltInVersion, builtInFeed.c_str()},
             {R"({"info":{"productVersion":"1.0.0"}})", "1.0.0", builtInFeed.c_str()},
             {R"({"info":{"productVersion":3}})", kBuiltInVersion, builtInFeed.c_str()},
             {"not json", kBuiltInVersion, builtInFeed.c_str()},
             {R"({"other":1})", kBuiltInVersion, builtInFeed.c_str()},
         }) {
        // Without this reset, a value left by the case before could pass for a kept built-in one.
        currentVersion = kBuiltInVersion;
        updateFeedUrl = builtInFeed;
        ApplyBuildConfig(c.document);
        EXPECT_EQ(currentVersion, c.version) << c.document;
        EXPECT_EQ(updateFeedUrl, c.feed) << c.document;
    }
}

TEST(BuildConfig, NotesServiceAddressComesFromTheBuildUnlessTheRunOverridesIt) {
    notesServiceUrl = kDefaultNotesUrl;
    ApplyBuildConfig(R"({"info":{"notesUrl":"https://notes.example"}})");
    // A variable inherited from the environment would hide the address under test.
    unsetenv("PENVARA_NOTES_URL");
    EXPECT_EQ(NotesServiceUrl(), "https://notes.example");
    // The override takes effect without applying the document again.
    setenv("PENVARA_NOTES_URL", "http://127.0.0.1:4711", 1);
    EXPECT_EQ(NotesServiceUrl(), "http://127.0.0.1:4711");
    unsetenv("PENVARA_NOTES_URL");
    notesServiceUrl = kDefaultNotesUrl;
}

}  // namespace
}  // namespace penvara
