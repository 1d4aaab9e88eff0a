#pragma once
// The converter service: installs and runs the document converter and reads the bibliography.
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "logger/logger.hpp"
#include "host/shell.hpp"

namespace penvara {

// Where the converter archive comes from and the digest it must have.
struct ConverterSource {
    std::string url;
    std::string sha256;  // lower-case hexadecimal
};

// The build's settings for the converter archive.
ConverterSource BuiltInConverterSource();

// A document the converter cannot finish within this time is given up (some inputs make it run for ever).
inline constexpr std::chrono::seconds kConversionTimeLimit{120};
inline constexpr const char* kConversionTimedOut = "转换超时";

// A finished conversion: what it made and what the converter warned about, in plain words. The full
// output goes to the log.
struct ConversionReport {
    std::string output;  // DOCX: the path written; HTML: the page
    std::vector<std::string> warnings;
};

class Soft {
public:
    explicit Soft(Logger& logger) : Soft(logger, BuiltInConverterSource()) {}
    Soft(Logger& logger, ConverterSource source, std::chrono::milliseconds conversionLimit = kConversionTimeLimit)
        : logger_(logger), source_(std::move(source)), conversionLimit_(conversionLimit) {}

    void Startup(Context ctx) { ctx_ = ctx; }

    Error InstallPandoc();
    // documentPath is the document's absolute path, "" for one without a folder: its folder is searched
    // for images and holds the bibliography its front matter names.
    Result<ConversionReport> ConvertMdToDocx(const std::string& markdown, const std::string& outputPath,
                                             const std::string& documentPath = "");
    Result<ConversionReport> ConvertMdToHtmlString(const std::string& markdown, const std::string& documentPath = "");
    // documentPath: the document whose front matter may name its own bibliography; "" reads ref.bib.
    Result<std::string> ReadBibReferences(const std::string& documentPath = "");

private:
    void Emit(const std::string& status);
    Error InstallLocked();  // with installLock_ held
    // The converter's path, installed first when it is missing.
    Result<std::string> EnsurePandoc();
    // The warnings of a finished run, its full output logged.
    ConversionReport Report(std::string output, const std::string& messages);

    Context ctx_ = nullptr;
    Logger& logger_;
    std::mutex installLock_;
    ConverterSource source_;
    std::chrono::milliseconds conversionLimit_;
};

}  // namespace penvara
