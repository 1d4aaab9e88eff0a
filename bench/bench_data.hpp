#pragma once
// The generated data every file-service benchmark works on, the same for the service and the tools.
#include <string>

namespace penvara::bench {

// 100 folders × (1 + 20 subfolders × (1 + 24 files)) = 50,100 entries. Every other folder has its only
// Markdown file in its last subfolder; the others have none, so the document check walks them whole.
void MakeDocTree(const std::string& root);

// 5,000 documents of about 4 KB with three image links each, and 200 stored images.
void MakeScanWorkspace(const std::string& root);

// 5,000 notes of about 4 KB (20 MB) of varied prose in 50 folders, English with some accented and
// Chinese words. One note in a hundred has the needle on some of its lines, in mixed case, at most once
// a line. Returns how many lines hold it.
int MakeSearchWorkspace(const std::string& root);
inline constexpr const char* kNeedle = "zephyrine";

// 20 MiB of random bytes as the page sends them: one line of standard Base64.
std::string ImageBase64();

// The pattern the service uses for image links, for the tool that counts them.
inline constexpr const char* kLinkPattern = R"(!\[([^\]]*)\]\(http://localhost:10751/([^)]+)\))";

}  // namespace penvara::bench
