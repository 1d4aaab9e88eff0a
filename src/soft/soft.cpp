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
#include "soft/download.hpp"
#include "soft/zip_extract.hpp"

namespace penvara {
namespace {

constexpr const char* kPandocName = "pandoc";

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

soft::DocumentPlace PlaceOf(const std::string& markdown, const std::string& documentPath) {
    return {documentPath, soft::DocumentBibliographyPaths(markdown, documentPath)};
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

    auto args = soft::DocxArgs(PlaceOf(markdown, documentPath), doc.Path(), outputPath);
    auto run = RunConverter(folder.value, args, conversionLimit_);
    if (run.timedOut) return R::Failure(kConversionTimedOut);
    if (run.error) return R::Failure("pandoc conversion failed: " + run.error.text + ", output: " + run.output);
    logger_.Info("Markdown converted to Docx successfully");
    return Report(outputPath, run.output);
}

Result<ConversionReport> Soft::ConvertMdToHtmlString(const std::string& markdown, const std::string& documentPath) {
    using R = Result<ConversionReport>;
    logger_.Info("Starting Markdown to HTML (string) conversion");
    auto folder = EnsurePandoc();
    if (!folder.Ok()) return R::Failure(folder.error);
    Emit("converting");
    TempDocument doc(markdown);
    if (!doc.CreateError().Ok()) return R::Failure("failed to create temp file: " + doc.CreateError().text);

    auto args = soft::HtmlArgs(PlaceOf(markdown, documentPath), doc.Path(), doc.OutputPath());
    auto run = RunConverter(folder.value, args, conversionLimit_);
    if (run.timedOut) return R::Failure(kConversionTimedOut);
    if (run.error) {
        if (!run.output.empty()) logger_.Warning("Converter messages:\n" + run.output);
        return R::Failure("pandoc conversion failed: " + run.error.text);
    }
    auto page = platform::ReadWholeFile(doc.OutputPath());
    if (!page.Ok()) return R::Failure("pandoc conversion failed: " + page.error.text);
    logger_.Info("Markdown converted to HTML string successfully");
    return Report(std::move(page.value), run.output);
}

Result<std::string> Soft::ReadBibReferences(const std::string& documentPath) {
    if (auto own = soft::OwnBibliographyOf(documentPath); !own.empty()) return soft::ReadBibFilesJson(own);
    auto configDir = config::GetConfigDir();
    if (!configDir.Ok()) return Result<std::string>::Failure("get config dir failed: " + configDir.error.text);
    auto text = platform::ReadWholeFile(platform::JoinPath(ConverterFolder(configDir.value), "ref.bib"));
    if (!text.Ok()) return Result<std::string>::Failure("read ref.bib failed: " + text.error.text);
    return soft::BibRefsJson(soft::ParseBibReferences(text.value));
}

}  // namespace penvara
