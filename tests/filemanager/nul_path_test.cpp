// The system cuts a path short at a NUL character, so a path holding one would silently name another
// file; every operation that takes a path or a name refuses it instead.
#include <functional>

#include <gmock/gmock.h>

#include "config/settings.hpp"
#include "filemanager/fixture.hpp"
#include "platform/files.hpp"

namespace penvara::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::EndsWith;

using NulPathTest = FileManagerTest;

// The NUL is added as a counted string of one character; appending the literal "\0" would add
// nothing, as a C string ends there.
std::string WithNul(const std::string& before, const std::string& after) {
    return before + std::string(1, '\0') + after;
}

TEST_F(NulPathTest, EveryOperationRefusesAPathOrNameHoldingNul) {
    UseWorkspace();
    const std::string doc = Put("a.md", "A");
    Put("keep/inside.md", "keep");
    // The part after the NUL gives the whole string another extension than the file the system
    // would really open.
    const std::string nulDoc = WithNul(doc, ".png");        // cut short, it names a.md
    const std::string nulDir = WithNul(ws / "keep", "/x");  // cut short, the folder keep
    struct Case {
        const char* operation;
        std::function<std::string()> run;
    };
    // Operations with two paths appear once for each side that is tested, with a good path on the
    // other side, so the refusal can only come from the one holding the NUL. All cases share one
    // workspace and run in order, so the checks at the end cover their combined effect.
    const Case cases[] = {
        {"SetWorkspace", [&] { return fm.SetWorkspace(nulDir).text; }},
        {"ReadFile", [&] { return fm.ReadFile(nulDoc).error.text; }},
        {"ReadFileBase64", [&] { return fm.ReadFileBase64(nulDoc).error.text; }},
        {"WriteFile", [&] { return fm.WriteFile(nulDoc, "B").text; }},
        {"WriteFileBase64", [&] { return fm.WriteFileBase64(nulDoc, "Qg==").text; }},
        {"CreateFile", [&] { return fm.CreateFile(WithNul(ws / "new.md", "x")).text; }},
        {"CreateFolder", [&] { return fm.CreateFolder(WithNul(ws / "newdir", "x")).text; }},
        {"Rename from", [&] { return fm.Rename(nulDoc, ws / "b.md").text; }},
        {"Rename to", [&] { return fm.Rename(doc, WithNul(ws / "b.md", "x")).text; }},
        {"MoveFile", [&] { return fm.MoveFile(nulDoc, ws / "b.md").text; }},
        {"CopyFile from", [&] { return fm.CopyFile(nulDoc, ws / "b.md").text; }},
        {"CopyFile to", [&] { return fm.CopyFile(doc, WithNul(ws / "b.md", "x")).text; }},
        {"Delete", [&] { return fm.Delete(nulDir).text; }},
        {"DeletePermanently", [&] { return fm.DeletePermanently(nulDir).text; }},
        {"GetFileInfo", [&] { return fm.GetFileInfo(nulDoc).error.text; }},
        {"ListDir", [&] { return fm.ListDir(nulDir).error.text; }},
        {"ListDirDocMode", [&] { return fm.ListDirDocMode(nulDir).error.text; }},
        {"OpenInExplorer", [&] { return fm.OpenInExplorer(nulDoc).text; }},
        {"SaveImageFromBase64", [&] { return fm.SaveImageFromBase64("aGVsbG8=", WithNul("png", ".md")).error.text; }},
        {"DeleteImage", [&] { return fm.DeleteImage(WithNul("x.png", "")).text; }},
    };
    // Only the ending is compared, which leaves room for an operation to put its own text in
    // front.
    for (const Case& c : cases) EXPECT_THAT(c.run(), EndsWith(platform::kNulInPathError)) << c.operation;
    // This call answers yes or no and has no error to return. A shortened path would find a.md and
    // give true.
    EXPECT_FALSE(fm.FileExists(nulDoc));

    // Nothing was touched through the shortened paths.
    EXPECT_EQ(fm.GetWorkspace(), ws.Str());
    // The saved settings are checked as well as the live value, since a workspace change that got
    // through could show in either.
    EXPECT_EQ(config::LoadPenvaraConfig().value.lastWorkspace, ws.Str());
    // "Qg==" decodes to "B", so either write reaching the shortened path would have changed this
    // text.
    EXPECT_EQ(ReadText(doc), "A");
    // Both delete calls were given the path that shortens to this folder.
    EXPECT_EQ(ReadText(ws / "keep/inside.md"), "keep");
    // The target of the rename, move and copy cases, whether given whole or cut at the NUL.
    EXPECT_FALSE(fs::exists(ws / "b.md"));
    EXPECT_FALSE(fs::exists(ws / "new.md"));
    EXPECT_FALSE(fs::exists(ws / "newdir"));
}

}  // namespace
}  // namespace penvara::testing
