#include "soft/soft.hpp"

#include <cerrno>
#include <cstdlib>

#include "build_info/build_config.hpp"
#include "config/settings.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"
#include "platform/private_temp.hpp"
#include "platform/process.hpp"
#include "platform/sha256.hpp"
#include "soft/bib_refs.hpp"
#include "soft/conversion_args.hpp"
#include "soft/converter_warnings.hpp"
#include "soft/document_bibliography.hpp"
#include "soft/document_inputs.hpp"
#include "soft/download.hpp"
#include "soft/zip_extract.hpp"

namespace penvara {
namespace {

constexpr const char* kPandocName = "pandoc";
// The converter's page is read back whole; a document's own size is bounded by the bridge long before.
constexpr std::uint64_t kMaxPageBytes = 512u << 20;

std::string ConverterFolder(const std::string& configDir) { return platform::JoinPath(configDir, "pandoc"); }

// The converter folder is unpacked beside its final place and renamed into it, so a folder under the
// final name always holds a complete unpacking.
std::string StagingFolder(const std::string& configDir) { return platform::JoinPath(configDir, ".pandoc-unpacking"); }

// Only a converter that is not there at all counts as missing; any other answer counts as present.
bool PandocMissing(const std::string& pandocPath) { return platform::PathMissing(pandocPath); }

// The document the converter reads: a 0600 file in a folder of its own, removed with it.
class TempDocument {
public:
    explicit TempDocument(const std::string& text) : dir_("penvara-convert-") {
        error_ = dir_.CreateError();
        if (error_.Ok()) error_ = platform::WriteExclusiveFile(Path(), text);
    }
    std::string Path() const { return dir_ / "document.md"; }
    // Where the converter writes a result this program reads back.
    std::string OutputPath() const { return dir_ / "converted.html"; }
    std::string JsonPath() const { return dir_ / "document.json"; }
    // Holds the copies of what the document names, and nothing the converter should not read.
    std::string Folder() const { return dir_.Path(); }
    const Error& CreateError() const { return error_; }

private:
    platform::PrivateTempDir dir_;
    Error error_;
};

// Pandoc runs in its folder with that folder first in PATH, so it finds the filter beside it. It leads a
// process group of its own, so a conversion past its time ends together with its filters.
struct ConverterRun {
    std::string output;
    Error error;
    bool timedOut = false;
};
// Its standard output and error together are its messages: both results are written to files.
ConverterRun RunConverter(const std::string& folder, const std::vector<std::string>& args,
                          std::chrono::milliseconds limit) {
    const char* path = std::getenv("PATH");
    platform::SpawnOptions options;
    options.ownProcessGroup = true;
    options.workDir = folder;
    options.pathValue = folder + ":" + (path ? path : "");
    auto run = platform::RunCapturedWith(platform::JoinPath(folder, kPandocName), args, options, limit);
    return {std::move(run.output), std::move(run.error), run.timedOut};
}

// The document's place, its bibliographies copied into the conversion's folder.
Result<soft::DocumentPlace> PlaceOf(const std::string& markdown, const std::string& documentPath,
                                    const TempDocument& doc) {
    auto copies = soft::TakeInBibliographies(soft::DocumentBibliographyPaths(markdown, documentPath), doc.Folder());
    if (!copies.Ok()) return Result<soft::DocumentPlace>::Failure(copies.error);
    return soft::DocumentPlace{documentPath, std::move(copies.value)};
}

// The converter's complaints about the stand-ins of refused images: those have warnings of their own.
std::string WithoutRefusedImages(const std::string& messages) {
    const std::string_view standIn = soft::kRefusedImagePrefix;
    std::string kept;
    for (size_t start = 0; start < messages.size();) {
        size_t end = messages.find('\n', start);
        end = end == std::string::npos ? messages.size() : end + 1;
        const std::string_view line(messages.data() + start, end - start);
        if (line.find(standIn) == std::string_view::npos) kept.append(line);
        start = end;
    }
    return kept;
}

// pandoc's JSON form of the document, as it wrote it.
Result<nlohmann::json> ReadJsonDocument(const std::string& path) {
    auto text = platform::ReadWholeFile(path);
    if (!text.Ok()) return Result<nlohmann::json>::Failure(text.error);
    nlohmann::json document = nlohmann::json::parse(text.value, nullptr, false);
    if (document.is_discarded()) return Result<nlohmann::json>::Failure("unreadable document from the converter");
    return document;
}

}  // namespace

ConverterSource BuiltInConverterSource() { return {kConverterArchiveUrl, kConverterArchiveSha256}; }

void Soft::Emit(const std::string& status) {
    if (ctx_) ctx_->Emit("pandoc-status", {status});
}

Error Soft::InstallPandoc() {
    std::lock_guard lock(installLock_);
    return InstallLocked();
}

Error Soft::InstallLocked() {
    auto configDir = config::GetConfigDir();
    if (!configDir.Ok()) return configDir.error;
    const std::string folder = ConverterFolder(configDir.value);
    platform::PrivateTempDir download("penvara-converter-");
    if (download.CreateError()) return "download failed: " + download.CreateError().text;
    const std::string archivePath = download / "pandoc.zip";

    Emit("downloading");
    logger_.Info("Downloading Pandoc...");
    if (auto e = soft::DownloadFile(source_.url, archivePath)) return "download failed: " + e.text;

    // Nothing is unpacked, and nothing of the old folder touched, before the archive proves to be the one
    // this build expects.
    auto digest = platform::FileSha256(archivePath);
    if (!digest.Ok() || digest.value != source_.sha256) {
        return "archive digest mismatch: expected " + source_.sha256 + ", got " +
               (digest.Ok() ? digest.value : digest.error.text);
    }

    Emit("extracting");
    logger_.Info("Extracting Pandoc...");
    const std::string staging = StagingFolder(configDir.value);
    platform::RemoveTree(staging);
    if (auto e = platform::MakeDirs(staging)) return "extraction failed: " + e.text;
    Error unpacked = soft::ExtractZip(archivePath, staging);
    if (unpacked.Ok()) {
        platform::RemoveTree(folder);
        if (std::rename(staging.c_str(), folder.c_str()) != 0)
            unpacked = "rename " + staging + ": " + platform::SystemErrorText(errno);
    }
    if (!unpacked.Ok()) {
        platform::RemoveTree(staging);
        return "extraction failed: " + unpacked.text;
    }
    logger_.Info("Pandoc installed successfully");
    return {};
}

Result<std::string> Soft::EnsurePandoc() {
    auto configDir = config::GetConfigDir();
    if (!configDir.Ok()) return Result<std::string>::Failure(configDir.error);
    const std::string folder = ConverterFolder(configDir.value);
    const std::string pandoc = platform::JoinPath(folder, kPandocName);
    if (PandocMissing(pandoc)) {
        Emit("installing");
        {
            std::lock_guard lock(installLock_);
            // Another conversion may have installed it while this one waited; reinstalling now would
            // remove the folder that conversion is using.
            if (PandocMissing(pandoc))
                if (auto e = InstallLocked())
                    return Result<std::string>::Failure("failed to install Pandoc: " + e.text);
        }
        if (PandocMissing(pandoc)) return Result<std::string>::Failure("pandoc still not found after installation");
    }
    return folder;
}

ConversionReport Soft::Report(std::string output, const std::string& messages) {
    if (!messages.empty()) logger_.Warning("Converter messages:\n" + messages);
    return {std::move(output), soft::ConverterWarnings(messages)};
}

Result<ConversionReport> Soft::ConvertMdToDocx(const std::string& markdown, const std::string& outputPath,
                                               const std::string& documentPath) {
    using R = Result<ConversionReport>;
    logger_.Info("Starting Markdown to Docx conversion. Output: " + outputPath);
    auto folder = EnsurePandoc();
    if (!folder.Ok()) return R::Failure(folder.error);
    Emit("converting");
    TempDocument doc(markdown);
    if (!doc.CreateError().Ok()) return R::Failure("failed to create temp file: " + doc.CreateError().text);
    auto place = PlaceOf(markdown, documentPath, doc);
    if (!place.Ok()) return R::Failure("pandoc conversion failed: " + place.error.text);

    // Read first, so the images it names are judged and copied before the writer would fetch them.
    const auto started = std::chrono::steady_clock::now();
    auto read = RunConverter(folder.value, soft::ReadArgs(doc.Path(), doc.JsonPath()), conversionLimit_);
    if (read.timedOut) return R::Failure(kConversionTimedOut);
    if (read.error) return R::Failure("pandoc conversion failed: " + read.error.text + ", output: " + read.output);
    auto ast = ReadJsonDocument(doc.JsonPath());
    if (!ast.Ok()) return R::Failure("pandoc conversion failed: " + ast.error.text);
    std::vector<std::string> imageWarnings = soft::TakeInImages(ast.value, documentPath, doc.Folder());
    if (Error e = platform::ReplaceFileContents(doc.JsonPath(), ast.value.dump()))
        return R::Failure("failed to create temp file: " + e.text);

    const auto left = conversionLimit_ -
                      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    if (left.count() <= 0) return R::Failure(kConversionTimedOut);
    auto args = soft::DocxArgs(place.value, doc.JsonPath(), outputPath, doc.Folder());
    auto run = RunConverter(folder.value, args, left);
    if (run.timedOut) return R::Failure(kConversionTimedOut);
    if (run.error) return R::Failure("pandoc conversion failed: " + run.error.text + ", output: " + run.output);
    logger_.Info("Markdown converted to Docx successfully");
    ConversionReport report = Report(outputPath, read.output + WithoutRefusedImages(run.output));
    report.warnings.insert(report.warnings.begin(), imageWarnings.begin(), imageWarnings.end());
    return report;
}

Result<ConversionReport> Soft::ConvertMdToHtmlString(const std::string& markdown, const std::string& documentPath) {
    using R = Result<ConversionReport>;
    logger_.Info("Starting Markdown to HTML (string) conversion");
    auto folder = EnsurePandoc();
    if (!folder.Ok()) return R::Failure(folder.error);
    Emit("converting");
    TempDocument doc(markdown);
    if (!doc.CreateError().Ok()) return R::Failure("failed to create temp file: " + doc.CreateError().text);
    auto place = PlaceOf(markdown, documentPath, doc);
    if (!place.Ok()) return R::Failure("pandoc conversion failed: " + place.error.text);

    auto args = soft::HtmlArgs(place.value, doc.Path(), doc.OutputPath());
    auto run = RunConverter(folder.value, args, conversionLimit_);
    if (run.timedOut) return R::Failure(kConversionTimedOut);
    if (run.error) {
        if (!run.output.empty()) logger_.Warning("Converter messages:\n" + run.output);
        return R::Failure("pandoc conversion failed: " + run.error.text);
    }
    auto page = platform::ReadWholeFile(doc.OutputPath(), kMaxPageBytes);
    if (!page.Ok()) return R::Failure("pandoc conversion failed: " + page.error.text);
    logger_.Info("Markdown converted to HTML string successfully");
    return Report(std::move(page.value), run.output);
}

Result<std::string> Soft::ReadBibReferences(const std::string& documentPath) {
    if (auto own = soft::OwnBibliographyOf(documentPath); !own.empty()) return soft::ReadBibFilesJson(own);
    auto configDir = config::GetConfigDir();
    if (!configDir.Ok()) return Result<std::string>::Failure("get config dir failed: " + configDir.error.text);
    auto text = platform::ReadWholeFile(platform::JoinPath(ConverterFolder(configDir.value), "ref.bib"),
                                        soft::kMaxBibliographyBytes);
    if (!text.Ok()) return Result<std::string>::Failure("read ref.bib failed: " + text.error.text);
    return soft::BibRefsJson(soft::ParseBibReferences(text.value));
}

}  // namespace penvara
