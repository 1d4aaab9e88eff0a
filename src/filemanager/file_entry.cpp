/*
 * Builds listing entries from file status and supplies the name rules and sort order that go with
 * them. LowerText underlies both the extension and the sort key, so the two fold case alike, while
 * hidden and skipped names are compared as given. The only shared state is a locale handle,
 * created on first use and kept.
 */
#include "filemanager/file_entry.hpp"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <array>
#include <numeric>

#include "common/utf8.hpp"
#include "platform/clock.hpp"

namespace penvara {
namespace {

// The array size must equal the count of names: spare elements would be empty views, and an empty
// name would then match.
constexpr std::array<std::string_view, 13> kSkippedFolders = {
    "node_modules", "__pycache__", "build", "dist", "target",    "release",   "platforms",
    "log",          "test",        "temp",  "data", "downloads", "ThirdParty"};

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // U+00E9 takes two bytes: 0xC0 | 3 and 0x80 | 0x29, that is C3 A9.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The case tables of the C library's UTF-8 locale, independent of the process's own locale.
locale_t Utf8Locale() {
    static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    return loc;
}

}  // namespace

std::string LowerText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        char32_t cp = 0;
        // Length 0 means one byte handled on its own: ASCII, which skips the decoder, or a byte
        // the decoder returns 0 for, which is copied unchanged. Either way i advances.
        size_t len = c < 0x80 ? 0 : DecodeUtf8(text, i, cp);
        if (len == 0) {
            out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
            ++i;
            continue;
        }
        locale_t loc = Utf8Locale();
        // Without the locale, non-ASCII letters keep their case while ASCII is still lowered.
        AppendUtf8(out, loc ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), loc)) : cp);
        i += len;
    }
    return out;
}

std::string ExtensionOf(std::string_view name) {
    size_t dot = name.find_last_of('.');
    // "a.tar.gz" gives ".gz", and ".profile" gives ".profile", since a leading dot counts too.
    return dot == std::string_view::npos ? std::string() : LowerText(name.substr(dot));
}

bool IsHiddenName(std::string_view name) { return !name.empty() && name.front() == '.'; }

bool IsSkippedFolderName(std::string_view name) {
    return std::find(kSkippedFolders.begin(), kSkippedFolders.end(), name) != kSkippedFolders.end();
}

bool IsMarkdownExtension(std::string_view ext) { return ext == ".md" || ext == ".markdown"; }

FileEntry MakeFileEntry(std::string name, std::string path, const platform::FileStat& st) {
    // Worked out first, because the return below moves name away.
    std::string ext = st.isDir ? std::string() : ExtensionOf(name);
    return {std::move(name), std::move(path), st.isDir, st.size, platform::Rfc3339Local(st.modTime), std::move(ext)};
}

void SortEntries(std::vector<FileEntry>& entries) {
    // Each key is lower-cased once, not at every comparison.
    std::vector<std::string> keys;
    keys.reserve(entries.size());
    for (const auto& e : entries) keys.push_back(LowerText(e.name));
    // Positions are sorted rather than entries, because keys[i] belongs to entries[i] until the
    // sort ends. Names equal after lower-casing have no guaranteed order.
    std::vector<size_t> order(entries.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (entries[a].isDir != entries[b].isDir) return entries[a].isDir;
        return keys[a] < keys[b];
    });
    std::vector<FileEntry> sorted;
    sorted.reserve(entries.size());
    for (size_t i : order) sorted.push_back(std::move(entries[i]));
    entries = std::move(sorted);
}

}  // namespace penvara
