// Installing the converter from its archive and running it, with a stand-in converter that reports where
// it ran and what it was given.
#include <gmock/gmock.h>
#include <httplib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/planted_names.hpp"
#include "platform/sha256.hpp"
#include "soft/soft_fixture.hpp"
#include "soft/zip_maker.hpp"

namespace penvara::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// Prints its working folder, the first PATH entry, the permission bits of the Markdown document it was
// given and of that document's folder, and its arguments, one a line: into the file after "-o" when there
// is one, else on standard output; asked for pandoc's JSON form ("-t json"), it writes an empty document. Fails when a
// file "fail" is in its folder; never ends when a file "hang" is there. With a file "warn" it warns about a citation,
// with a child of its own that writes its id to "sleeper".
const char* kStandIn = R"(#!/bin/sh
echo "on standard error" >&2
if [ -f warn ]; then echo "[WARNING] Citeproc: citation nokey not found" >&2; fi
if [ -f fail ]; then echo "boom"; exit 3; fi
if [ -f hang ]; then sleep 1000 & echo $! > sleeper; wait; fi
for a; do case "$a" in *.md) modes=$(stat -c %a "$a" "${a%/*}" | tr '\n' ' ');; esac; done
report() { printf '%s\n' "$PWD" "${PATH%%:*}" "$modes" "$@"; }
case " $* " in
  *" -t json "*) for last; do :; done; echo '{"pandoc-api-version":[1,22],"meta":{},"blocks":[]}' > "$last" ;;
  *" -o "*) for last; do :; done; report "$@" > "$last" ;;
  *) report "$@" ;;
esac
)";

std::vector<ZipEntry> StandInEntries() {
    return {{ZipEntry::File, "pandoc", kStandIn, 0755},
            {ZipEntry::File, "ref.bib", "@book{k,\n  title = {T}\n}\n"},
            {ZipEntry::File, "default.yaml", "figureTitle: x\n"}};
}

// Makes the archive and gives its source as a file:// address.
ConverterSource MakeArchive(const std::string& path, const std::vector<ZipEntry>& entries) {
    MakeZip(path, entries);
    return {"file://" + path, platform::FileSha256(path).value};
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Serves one archive at /soft/pandoc.zip on a free loopback port; everything else is 404.
class ArchiveServer {
public:
    explicit ArchiveServer(const std::string& body) {
        server_.Get("/soft/pandoc.zip", [body](const httplib::Request&, httplib::Response& res) {
            res.set_content(body, "application/zip");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~ArchiveServer() {
        server_.stop();
        thread_.join();
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

class InstallTest : public SoftFixture {
protected:
    std::string ArchiveSource() const { return temp / "source.zip"; }
};

TEST_F(InstallTest, FirstConversionInstallsFromAFileAddressThenRunsTheConverter) {
    auto& s = StartSoft(MakeArchive(ArchiveSource(), StandInEntries()));
    auto html = s.ConvertMdToHtmlString("# Hello\n");
    ASSERT_TRUE(html.Ok()) << html.error.text;
    EXPECT_EQ(EmittedStatuses(), Statuses({"installing", "downloading", "extracting", "converting"}));
    EXPECT_TRUE(Leftovers().empty());
    EXPECT_TRUE(html.value.warnings.empty()) << "an untagged line is no warning";

    auto lines = Lines(html.value.output);
    ASSERT_EQ(lines.size(), 18u) << html.value.output;
    EXPECT_EQ(lines[0], ConverterFolder());
    EXPECT_EQ(lines[1], ConverterFolder());
    EXPECT_EQ(lines[2], "600 700 ") << "the document is private";
    const std::vector<std::string> args(lines.begin() + 3, lines.end());
    const std::string convertFolder = temp / "penvara-convert-";
    EXPECT_THAT(args, ElementsAre("-s", "--katex", "-F", "pandoc-crossref", "--citeproc", "--bibliography=ref.bib",
                                  "--csl=china-national-standard-gb-t-7714-2015-numeric.csl", "-M",
                                  "reference-section-title=References", "-M", "link-citations=true", "default.yaml",
                                  StartsWith(convertFolder), "-o", StartsWith(convertFolder)));

    // installed: the next conversion only converts
    ASSERT_TRUE(s.ConvertMdToHtmlString("").Ok());
    EXPECT_EQ(EmittedStatuses().size(), 5u);
    EXPECT_EQ(EmittedStatuses().back(), "pandoc-status converting");
}

TEST_F(InstallTest, DocxConversionOverHttpPassesItsArgumentsAndWritesTheOutput) {
    MakeZip(ArchiveSource(), StandInEntries());
    ArchiveServer server(ReadText(ArchiveSource()));
    auto& s = StartSoft({server.Url("/soft/pandoc.zip"), platform::FileSha256(ArchiveSource()).value});
    const std::string out = temp / "doc.docx";
    auto docx = s.ConvertMdToDocx("text", out);
    ASSERT_TRUE(docx.Ok()) << docx.error.text;
    EXPECT_EQ(docx.value.output, out);
    EXPECT_EQ(EmittedStatuses(), Statuses({"installing", "downloading", "extracting", "converting"}));
    auto lines = Lines(ReadText(out));
    ASSERT_EQ(lines.size(), 19u);
    EXPECT_EQ(lines[0], ConverterFolder());
    const std::vector<std::string> args(lines.begin() + 3, lines.end());
    // The writer reads the JSON form the first run made, and looks for images only in its private folder.
    const std::string convertFolder = temp / "penvara-convert-";
    EXPECT_THAT(args, ElementsAre("-F", "pandoc-crossref", "--citeproc", "--bibliography=ref.bib",
                                  "--csl=china-national-standard-gb-t-7714-2015-numeric.csl", "-M",
                                  "reference-section-title=References", "--reference-doc=ref.docx", "-M",
                                  "link-citations=true", StartsWith("--resource-path=" + convertFolder), "-f", "json",
                                  StartsWith(convertFolder), "-o", out));
    EXPECT_TRUE(Leftovers().empty());
    struct stat st {};
    ASSERT_EQ(stat((ConverterFolder() + "/pandoc").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0111, 0111u) << "the converter keeps its execute bits";
}

// A document with a folder: its images are looked for there first, the bibliography its front matter
// names replaces the per-user one, and what the converter warns about comes back in plain words.
TEST_F(InstallTest, ADocumentsFolderAndBibliographyReachTheConverterAndItsWarningsComeBack) {
    auto& s = StartSoft(MakeArchive(ArchiveSource(), StandInEntries()));
    ASSERT_TRUE(s.InstallPandoc().Ok());
    WriteText(ConverterFolder() + "/warn", "");
    const std::string paper = temp / "papers/paper.md";
    fs::create_directories(temp / "papers");
    WriteText(temp / "papers/refs.bib", "@book{a,\n  title = {A}\n}\n");
    WriteText(temp / "more.bib", "@book{b,\n  title = {B}\n}\n");
    const std::string text = "---\ntitle: T\nbibliography: [refs.bib, " + (temp / "more.bib") + "]\n---\nText\n";
    const std::string out = temp / "o.docx";
    auto docx = s.ConvertMdToDocx(text, out, paper);
    ASSERT_TRUE(docx.Ok()) << docx.error.text;
    EXPECT_EQ(docx.value.warnings, std::vector<std::string>{"找不到文献：nokey"});
    const auto lines = Lines(ReadText(out));
    const std::vector<std::string> args(lines.begin() + 3, lines.end());
    // The converter reads copies of the bibliographies, taken in with bounds before it runs.
    const std::string convertFolder = temp / "penvara-convert-";
    EXPECT_THAT(args, ElementsAre("-F", "pandoc-crossref", "--citeproc", StartsWith("--bibliography=" + convertFolder),
                                  StartsWith("--bibliography=" + convertFolder),
                                  "--csl=china-national-standard-gb-t-7714-2015-numeric.csl", "-M",
                                  "reference-section-title=References", "--reference-doc=ref.docx", "-M",
                                  "link-citations=true", StartsWith("--resource-path=" + convertFolder), "-f", "json",
                                  StartsWith(convertFolder), "-o", out));

    auto html = s.ConvertMdToHtmlString("No front matter\n", paper);
    ASSERT_TRUE(html.Ok()) << html.error.text;
    EXPECT_THAT(Lines(html.value.output), ::testing::Contains("--bibliography=ref.bib"));
    EXPECT_THAT(Lines(html.value.output), ::testing::Contains("--resource-path=" + (temp / "papers") + ":."));
    EXPECT_EQ(html.value.warnings, std::vector<std::string>{"找不到文献：nokey"});
}

TEST_F(InstallTest, ConverterFailureReachesTheCallerAndLeavesNoTemporaryFile) {
    auto& s = StartSoft(MakeArchive(ArchiveSource(), StandInEntries()));
    ASSERT_TRUE(s.InstallPandoc().Ok());
    WriteText(ConverterFolder() + "/fail", "");
    EXPECT_EQ(s.ConvertMdToDocx("x", temp / "o.docx").error.text,
              "pandoc conversion failed: exit status 3, output: on standard error\nboom\n");
    EXPECT_EQ(s.ConvertMdToHtmlString("x").error.text, "pandoc conversion failed: exit status 3");
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(InstallTest, DigestMismatchTouchesNothing) {
    auto good = MakeArchive(ArchiveSource(), StandInEntries());
    ASSERT_TRUE(StartSoft(good).InstallPandoc().Ok());
    WriteText(ConverterFolder() + "/ref.bib", "edited by the user");

    auto& s = StartSoft({good.url, std::string(64, '0')});
    auto e = s.InstallPandoc();
    EXPECT_EQ(e.text, "archive digest mismatch: expected " + std::string(64, '0') + ", got " + good.sha256);
    EXPECT_EQ(ReadText(ConverterFolder() + "/ref.bib"), "edited by the user");
    EXPECT_TRUE(Leftovers().empty());
    EXPECT_EQ(EmittedStatuses().back(), "pandoc-status downloading");
}

TEST_F(InstallTest, FailedDownloadLeavesTheOldFolderAndFailsTheConversion) {
    MakeZip(ArchiveSource(), StandInEntries());
    ArchiveServer server(ReadText(ArchiveSource()));
    auto& s = StartSoft({server.Url("/missing.zip"), platform::FileSha256(ArchiveSource()).value});
    EXPECT_EQ(s.ConvertMdToHtmlString("x").error.text,
              "failed to install Pandoc: download failed: The requested URL returned error: 404");
    EXPECT_EQ(EmittedStatuses(), Statuses({"installing", "downloading"}));
    EXPECT_FALSE(fs::exists(ConverterFolder()));

    fs::create_directories(ConverterFolder());
    WriteText(ConverterFolder() + "/pandoc", "old");
    EXPECT_THAT(s.InstallPandoc().text, StartsWith("download failed: "));
    EXPECT_EQ(ReadText(ConverterFolder() + "/pandoc"), "old");

    auto& unreachable = StartSoft({"file://" + (temp / "nothing.zip"), ""});
    EXPECT_THAT(unreachable.InstallPandoc().text, StartsWith("download failed: "));
}

TEST_F(InstallTest, HostileArchivesAreRefusedAndLeaveTheOldFolder) {
    fs::create_directories(ConverterFolder());
    WriteText(ConverterFolder() + "/pandoc", "old");
    const std::string outside = temp / "outside";
    const struct {
        const char* what;
        ZipEntry entry;
        std::string error;
    } cases[] = {
        {"absolute name", {ZipEntry::File, outside, "x"}, "unsafe entry name \"" + outside + "\""},
        {"climbing name", {ZipEntry::File, "../outside", "x"}, "unsafe entry name \"../outside\""},
        {"climbing from a folder", {ZipEntry::File, "a/../../outside", "x"}, "unsafe entry name \"a/../../outside\""},
        {"absolute link", {ZipEntry::Symlink, "ref.docx", outside}, "unsafe link \"ref.docx\""},
        {"climbing link", {ZipEntry::Symlink, "a/link", "../../outside"}, "unsafe link \"a/link\""},
    };
    for (const auto& c : cases) {
        auto entries = StandInEntries();
        entries.push_back(c.entry);
        entries.push_back({ZipEntry::File, "ref.docx/x", "written through the link"});
        auto& s = StartSoft(MakeArchive(ArchiveSource(), entries));
        EXPECT_EQ(s.InstallPandoc().text, "extraction failed: " + c.error) << c.what;
        EXPECT_FALSE(fs::exists(fs::symlink_status(outside))) << c.what;
        EXPECT_EQ(ReadText(ConverterFolder() + "/pandoc"), "old") << c.what;
        EXPECT_FALSE(fs::exists(home / ".tolvex/.pandoc-unpacking")) << c.what;
        EXPECT_TRUE(Leftovers().empty()) << c.what;
    }
    // a link that stays inside is fine
    auto entries = StandInEntries();
    entries.push_back({ZipEntry::Symlink, "lib/current", "../ref.bib"});
    ASSERT_TRUE(StartSoft(MakeArchive(ArchiveSource(), entries)).InstallPandoc().Ok());
    EXPECT_EQ(ReadText(ConverterFolder() + "/lib/current"), "@book{k,\n  title = {T}\n}\n");
}

TEST_F(InstallTest, TwoConversionsRacingAFirstInstallBothSucceed) {
    auto& s = StartSoft(MakeArchive(ArchiveSource(), StandInEntries()));
    Result<ConversionReport> a, b;
    std::thread first([&] { a = s.ConvertMdToHtmlString("a"); });
    std::thread second([&] { b = s.ConvertMdToHtmlString("b"); });
    first.join();
    second.join();
    EXPECT_TRUE(a.Ok()) << a.error.text;
    EXPECT_TRUE(b.Ok()) << b.error.text;
    auto events = EmittedStatuses();
    EXPECT_EQ(std::count(events.begin(), events.end(), "pandoc-status downloading"), 1) << "installed once";
    EXPECT_EQ(std::count(events.begin(), events.end(), "pandoc-status converting"), 2);
}

// The archive's old fixed name in the shared temporary folder, taken by someone else first.
TEST_F(InstallTest, NamesPlantedInTheSharedTemporaryFolderNeitherRedirectNorBlockTheInstall) {
    auto source = MakeArchive(ArchiveSource(), StandInEntries());
    const std::string victim = home / "victim";
    for (Plant kind : {Plant::Fifo, Plant::Link, Plant::Folder}) {
        SCOPED_TRACE(PlantName(kind));
        const std::string planted = temp / "pandoc.zip";
        fs::remove_all(planted);
        WriteText(victim, "keep");
        PlantInSharedFolder(temp.Str(), "pandoc.zip", kind, victim);
        auto e = StartSoft(source).InstallPandoc();
        ASSERT_TRUE(e.Ok()) << e.text;
        EXPECT_TRUE(fs::exists(ConverterFolder() + "/pandoc"));
        EXPECT_EQ(ReadText(victim), "keep");
        EXPECT_TRUE(fs::exists(fs::symlink_status(planted)));
        EXPECT_TRUE(Leftovers().empty());
    }
}

// The process's state letter from /proc, or 0 when it is gone.
char ProcessState(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? 0 : text[close + 2];
}

TEST_F(InstallTest, AConversionPastItsTimeEndsWithTheConvertersWholeProcessGroup) {
    Soft limited(log, MakeArchive(ArchiveSource(), StandInEntries()), std::chrono::milliseconds(300));
    ASSERT_TRUE(limited.InstallPandoc().Ok());
    WriteText(ConverterFolder() + "/hang", "");
    for (bool docx : {false, true}) {
        SCOPED_TRACE(docx ? "docx" : "html");
        fs::remove(ConverterFolder() + "/sleeper");
        auto started = std::chrono::steady_clock::now();
        Error e = docx ? limited.ConvertMdToDocx("x", temp / "o.docx").error : limited.ConvertMdToHtmlString("x").error;
        EXPECT_EQ(e.text, "转换超时");
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
        // The group has been sent its end; the child may take a moment to be gone (a killed process is
        // still "R" until the kernel has taken it down), so its state is waited for, within a bound.
        const std::string sleeper = ReadText(ConverterFolder() + "/sleeper");
        const std::string pid = sleeper.substr(0, sleeper.find('\n'));
        char state = ProcessState(pid);
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             state != 0 && state != 'Z' && std::chrono::steady_clock::now() < until; state = ProcessState(pid))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(state == 0 || state == 'Z') << "the converter's child still runs: " << state;
        EXPECT_TRUE(Leftovers().empty());
    }
}

TEST_F(InstallTest, NoEventsBeforeStartup) {
    Soft quiet(log, MakeArchive(ArchiveSource(), StandInEntries()));
    ASSERT_TRUE(quiet.ConvertMdToHtmlString("x").Ok());
    EXPECT_TRUE(EmittedStatuses().empty());
}

}  // namespace
}  // namespace penvara::testing
