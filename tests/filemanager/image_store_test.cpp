/*
 * Drives the file manager's image saving inside the fixture's workspace, then the functions that
 * write and parse the text of the images index. A save decodes base64 text, takes the file name
 * from a digest of the decoded bytes and leaves the file in the images folder, so equal bytes with
 * an equal extension always meet at one path. Most tests therefore compare the returned name with
 * what is then on disk. UseWorkspace has to come before a save, which otherwise fails. The index
 * format tests work on plain strings and need no workspace.
 */
#include "filemanager/image_store.hpp"

#include <functional>

#include "common/base64.hpp"

#include "filemanager/fixture.hpp"
#include "filemanager/images_index.hpp"

namespace penvara::testing {
namespace {

namespace fs = std::filesystem;

using ImageStoreTest = FileManagerTest;

// The stem of a stored name is these sixteen hex digits, the first eight bytes of the digest.
constexpr const char* kHello = "aGVsbG8=";  // "hello", whose SHA-256 begins 2cf24dba5fb0a30e

TEST_F(ImageStoreTest, NamesImagesByTheirDigestAndExtension) {
    UseWorkspace();
    struct Case {
        const char* extension;
        const char* name;
    };
    // Extensions are lower-cased and lose a leading dot, so "png", "PNG" and ".PNG" share one
    // file. An empty extension still leaves the dot at the end of the name.
    for (const Case& c : {Case{"png", "2cf24dba5fb0a30e.png"}, Case{"PNG", "2cf24dba5fb0a30e.png"},
                          Case{".PNG", "2cf24dba5fb0a30e.png"}, Case{"jpg", "2cf24dba5fb0a30e.jpg"},
                          Case{"svg+xml", "2cf24dba5fb0a30e.svg+xml"}, Case{"", "2cf24dba5fb0a30e."}}) {
        auto saved = fm.SaveImageFromBase64(kHello, c.extension);
        ASSERT_TRUE(saved.Ok()) << saved.error.text;
        EXPECT_EQ(saved.value, c.name);
        EXPECT_EQ(ReadText(Imgs(c.name)), "hello");
    }
    // Broken into lines and blanks, unpadded: the same bytes and so the same name.
    EXPECT_EQ(fm.SaveImageFromBase64("aGVs\r\n bG8\n", "png").value, "2cf24dba5fb0a30e.png");
    EXPECT_FALSE(fs::exists(Imgs(kImagesIndexName))) << "saving an image leaves the index alone";
}

TEST_F(ImageStoreTest, SavingKnownBytesAgainLeavesTheStoredFileAlone) {
    UseWorkspace();
    ASSERT_EQ(fm.SaveImageFromBase64(kHello, "png").value, "2cf24dba5fb0a30e.png");
    // Different text goes into the stored file between the two saves. If the second save wrote
    // again, "hello" would come back; only the name decides that an image is already there.
    WriteText(Imgs("2cf24dba5fb0a30e.png"), "not compared");
    ASSERT_EQ(fm.SaveImageFromBase64(kHello, "png").value, "2cf24dba5fb0a30e.png");
    EXPECT_EQ(ReadText(Imgs("2cf24dba5fb0a30e.png")), "not compared");
    const std::string log = LogText();
    // The size logged is that of the decoded bytes, 5, not of the 8 base64 characters.
    EXPECT_NE(log.find("[INFO] Image saved: 2cf24dba5fb0a30e.png (5 bytes)\n"), std::string::npos);
    EXPECT_NE(log.find("[INFO] Image already exists: 2cf24dba5fb0a30e.png\n"), std::string::npos);
}

TEST_F(ImageStoreTest, RefusesWhatCannotBeStored) {
    // Has to run before UseWorkspace, as it expects the error for a workspace that was never set.
    EXPECT_EQ(fm.SaveImageFromBase64(kHello, "png").error.text, "workspace not set");
    UseWorkspace();
    // Line breaks and blanks do not count as data, so a text made only of them is empty rather
    // than badly encoded.
    EXPECT_EQ(fm.SaveImageFromBase64("\n \r", "png").error.text, "empty base64 data");
    // The underscore belongs to the URL-safe base64 alphabet, and only the standard one is
    // accepted. Searching backwards from position 0 makes rfind a prefix test, which leaves the
    // decoder's own detail free.
    EXPECT_EQ(fm.SaveImageFromBase64("aGVsbG8_", "png").error.text.rfind("base64 decode error: ", 0), 0u);
    // The extension becomes part of a path. Joined to the name, "/../../escape" would climb out of
    // imgs to ws/escape, which is the path checked below.
    for (const char* ext : {"/../../escape", "a\\b"})
        EXPECT_EQ(fm.SaveImageFromBase64(kHello, ext).error.text, std::string("invalid image extension: ") + ext);
    EXPECT_FALSE(fs::exists(ws / "escape"));
}

// Only a regular file under the stored name counts as stored: every other outcome of looking for it is
// an error, with no name returned and nothing left behind.
TEST_F(ImageStoreTest, ReportsSuccessOnlyWhenARegularFileIsStored) {
    UseWorkspace();
    const std::string name = "2cf24dba5fb0a30e.png";
    fs::create_directories(Imgs(name));  // a folder where the image belongs
    Put("elsewhere.png", "hello");
    struct Case {
        std::string extension;
        std::function<void()> arrange;
        std::string errorStart;
        std::string errorEnd;
    };
    // The cases run in order and build on each other: the second needs the folder made above, and
    // the third puts a link in its place. In the first, 17 characters of name and 260 of extension
    // make 277, beyond the usual limit of 255 for one file name.
    const Case cases[] = {
        {std::string(260, 'x'), [] {}, "lstat " + Imgs("2cf24dba5fb0a30e."), ": file name too long"},
        {"png", [] {}, "open " + Imgs(name), ": not a regular file"},
        {"png",
         [&] {
             fs::remove(Imgs(name));
             // The link leads to a regular file holding exactly the bytes being saved, so a check
             // that followed links would wrongly report success.
             fs::create_symlink(ws / "elsewhere.png", Imgs(name));
         },
         "open " + Imgs(name), ": not a regular file"},
    };
    for (const Case& c : cases) {
        c.arrange();
        auto saved = fm.SaveImageFromBase64(kHello, c.extension);
        EXPECT_EQ(saved.value, "") << c.errorEnd;
        EXPECT_EQ(saved.error.text.rfind(c.errorStart, 0), 0u) << saved.error.text;
        EXPECT_TRUE(saved.error.text.ends_with(c.errorEnd)) << saved.error.text;
    }
    // Removes the link and not its target. The same save must now succeed, which shows that the
    // failures came from what occupied the name.
    fs::remove(Imgs(name));
    EXPECT_EQ(fm.SaveImageFromBase64(kHello, "png").value, name);
    EXPECT_EQ(ReadText(Imgs(name)), "hello");
    std::vector<std::string> left;
    // The link's target lies in the workspace and not in the images folder, so the stored image is
    // the only entry expected here.
    for (const auto& e : fs::directory_iterator(Imgs())) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{name}) << "no temporary file stays behind";
}

// A large image goes to disk as it is decoded, under a temporary name, and keeps its exact bytes.
TEST_F(ImageStoreTest, LargeImagesArriveWhole) {
    UseWorkspace();
    // 3 MiB is a multiple of three bytes, so its base64 form has no padding, and the single "="
    // added further down makes the text invalid only at its last character.
    std::string bytes(3u << 20, '\0');
    // The term i * 131 alone would repeat every 256 bytes. Adding i / 977 shifts the pattern as it
    // goes, so a block lost, doubled or moved changes the content.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + i / 977);
    auto saved = fm.SaveImageFromBase64(EncodeBase64(bytes), "webp");
    ASSERT_TRUE(saved.Ok()) << saved.error.text;
    EXPECT_EQ(saved.value, StoredImageName(bytes, "webp"));
    // Compared inside EXPECT_TRUE so that a failure does not print both 3 MiB strings.
    EXPECT_TRUE(ReadText(Imgs(saved.value)) == bytes);
    // A text that turns out bad at its very end leaves nothing behind.
    std::string bad = EncodeBase64(bytes) + "=";
    EXPECT_EQ(fm.SaveImageFromBase64(bad, "gif").error.text.rfind("base64 decode error: ", 0), 0u);
    // The one entry is the webp image saved above; a leftover temporary file or a partial gif
    // would make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(Imgs()), fs::directory_iterator()), 1);
}

TEST_F(ImageStoreTest, ImagesFolderAndIndexTextFollowTheWorkspace) {
    EXPECT_EQ(fm.GetImagesDir(), "");
    // With no workspace, and again with a workspace that has no index file, the text read is that
    // of an empty list and not an error.
    EXPECT_EQ(fm.ReadImagesIndex().value, R"({"images":[]})");
    UseWorkspace();
    EXPECT_EQ(fm.GetImagesDir(), Imgs());
    EXPECT_FALSE(fs::exists(Imgs())) << "asking for the folder does not create it";
    EXPECT_EQ(fm.ReadImagesIndex().value, R"({"images":[]})");
    Put("imgs/images.json", "{ damaged");
    EXPECT_EQ(fm.ReadImagesIndex().value, "{ damaged") << "the text is handed over unparsed";
    fs::remove(Imgs(kImagesIndexName));
    // A folder in place of the index file exists but cannot be read as one, which tells a real
    // read failure from a missing file.
    fs::create_directory(Imgs(kImagesIndexName));
    EXPECT_FALSE(fm.ReadImagesIndex().Ok()) << "a read failure other than absence is reported";
    EXPECT_EQ(fm.GetImageServerPort(), 10751);
}

TEST(ImagesIndexFormat, WritesTheExactFileText) {
    // The bytes e2 80 a8 are U+2028 in UTF-8. The blank after them ends the hex escape, which
    // would otherwise take in the following c as another digit.
    ImagesIndex index{{{"0123456789abcdef.png", "a <b> & \xe2\x80\xa8 c", 2, 1024, "2024-05-01T09:30:00+02:00"},
                       {"x.jpg", "", 0, 0, ""}}};
    EXPECT_EQ(FormatImagesIndex(index),
              "{\n"
              "  \"images\": [\n"
              "    {\n"
              "      \"fileName\": \"0123456789abcdef.png\",\n"
              "      \"title\": \"a \\u003cb\\u003e \\u0026 \\u2028 c\",\n"
              "      \"refCount\": 2,\n"
              "      \"size\": 1024,\n"
              "      \"addedAt\": \"2024-05-01T09:30:00+02:00\"\n"
              "    },\n"
              "    {\n"
              "      \"fileName\": \"x.jpg\",\n"
              "      \"title\": \"\",\n"
              "      \"refCount\": 0,\n"
              "      \"size\": 0,\n"
              "      \"addedAt\": \"\"\n"
              "    }\n"
              "  ]\n"
              "}");
    EXPECT_EQ(FormatImagesIndex(ImagesIndex{}), "{\n  \"images\": []\n}");
    // The second member keeps a null list apart from an empty one, so that each is written in its
    // own form.
    EXPECT_EQ(FormatImagesIndex(ImagesIndex{{}, true}), "{\n  \"images\": null\n}");
}

TEST(ImagesIndexFormat, ReadsLeniently) {
    struct Case {
        std::string text;
        size_t records;
        bool nullList;
    };
    // Keys match in any case and unknown ones are passed over, but one value of the wrong type
    // discards the whole text. A null or absent list sets nullWhenEmpty, while a damaged text
    // gives an empty list without it.
    for (const Case& c : {
             Case{R"({"images":[{"fileName":"a.png","extra":1,"refCount":3}],"other":true})", 1, false},
             Case{R"({"IMAGES":[{"FILENAME":"a.png","refcount":3}]})", 1, false},
             Case{R"({"images":null})", 0, true},
             Case{R"({})", 0, true},
             Case{R"({"images":[]})", 0, false},
             Case{R"({"images":[{"fileName":"a.png","refCount":"3"}]})", 0, false},  // damaged: a fresh list
             Case{R"({"images":[{"fileName":"a.png","refCount":1.5}]})", 0, false},
             Case{"{ not json", 0, false},
             // Nested far past any sane depth: damaged, read without recursing.
             Case{R"({"images":)" + std::string(100000, '[') + std::string(100000, ']') + "}", 0, false},
         }) {
        ImagesIndex index = ParseImagesIndex(c.text);
        EXPECT_EQ(index.images.size(), c.records) << c.text;
        EXPECT_EQ(index.nullWhenEmpty, c.nullList) << c.text;
        if (c.records) {
            // Fields absent from the text, here title, size and addedAt, come back empty or zero.
            EXPECT_EQ(index.images[0], (ImageRecord{"a.png", "", 3, 0, ""})) << c.text;
        }
    }
}

}  // namespace
}  // namespace penvara::testing
