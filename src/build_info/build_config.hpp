#pragma once
// The process-wide values decoded from the embedded build configuration at start.
#include <string>

namespace penvara {

struct BuildConfig {
    std::string productVersion;
    std::string updateUrl;
    std::string notesUrl;
};

inline constexpr const char* kBuiltInVersion = "0.1.0";

// Written once by the entry before the shell starts, read-only afterwards.
extern std::string currentVersion;
extern std::string updateFeedUrl;
// The Ed25519 public key (64 hexadecimal digits) that signs the installers of the update feed.
extern std::string updatePublicKey;

// The build's settings, generated at build time.
extern const char* const kBuildConfigDocument;
extern const char* const kDefaultUpdateUrl;
extern const char* const kUpdatePublicKey;
extern const char* const kDefaultNotesUrl;
// Where pip installs the recognition server from unless the environment names another index.
extern const char* const kDefaultPackageIndex;
// A release build takes its update feed over https only.
extern const bool kReleaseBuild;
// The largest update installer the program downloads unless the feed's settings lower it.
extern const long long kMaxInstallerMiB;

// Where the first export downloads the converter archive from, and its SHA-256 digest (build settings,
// generated at build time).
extern const char* const kConverterArchiveUrl;
extern const char* const kConverterArchiveSha256;
extern std::string notesServiceUrl;

// Sets both values from the document; anything that does not decode keeps the built-in values.
void ApplyBuildConfig(const std::string& document);

// The notes service address for this run: PENVARA_NOTES_URL when set (tests and self-hosting without a
// rebuild), else the build configuration's.
std::string NotesServiceUrl();

}  // namespace penvara
