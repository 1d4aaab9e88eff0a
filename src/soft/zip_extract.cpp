/*
 * Unpacks a zip archive into a folder through libarchive, entry by entry: a header is read,
 * checked, given a path under the destination and written, and its data follows. The checks look
 * at names as the archive holds them, so they must run before the destination is put in front. The
 * first refusal or error ends the run and leaves what was already written for the caller to
 * remove.
 */
#include "soft/zip_extract.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <sstream>

namespace penvara::soft {
namespace {

using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;
using Writer = std::unique_ptr<archive, decltype(&archive_write_free)>;

// Whether a relative name, read part by part, never climbs above the folder it starts in.
bool StaysInside(const std::string& name) {
    if (name.empty() || name[0] == '/') return false;
    int depth = 0;
    std::stringstream parts(name);
    for (std::string part; std::getline(parts, part, '/');) {
        if (part.empty() || part == ".") continue;
        // "a/../b" counts 1, 0, 1 and passes; "a/../../b" reaches -1 at the second ".." and fails,
        // though it would end at 0.
        depth += part == ".." ? -1 : 1;
        if (depth < 0) return false;
    }
    return true;
}

bool HasDotDot(const std::string& name) {
    std::stringstream parts(name);
    for (std::string part; std::getline(parts, part, '/');)
        if (part == "..") return true;
    return false;
}

// Keeps the trailing slash so a link target can be appended directly: "bin/x" gives "bin/", and
// "x" gives "".
std::string FolderOf(const std::string& name) {
    auto slash = name.rfind('/');
    return slash == std::string::npos ? "" : name.substr(0, slash + 1);
}

// Why the entry may not be unpacked, or "" when it may.
std::string Refusal(archive_entry* entry) {
    const char* raw = archive_entry_pathname(entry);
    std::string name = raw ? raw : "";
    if (name.empty() || name[0] == '/' || HasDotDot(name)) return "unsafe entry name \"" + name + "\"";
    // Tested before the file type, since a hard link's target is a path from the archive's root,
    // like an entry name, and follows the same rule.
    if (const char* hard = archive_entry_hardlink(entry)) {
        if (hard[0] == '/' || HasDotDot(hard)) return "unsafe link \"" + name + "\"";
        return "";
    }
    switch (archive_entry_filetype(entry)) {
        case AE_IFREG:
        case AE_IFDIR:
            return "";
        case AE_IFLNK: {
            const char* target = archive_entry_symlink(entry);
            if (!target || !StaysInside(FolderOf(name) + target)) return "unsafe link \"" + name + "\"";
            return "";
        }
        default:
            return "unsupported entry \"" + name + "\"";
    }
}

std::string ArchiveText(archive* a) {
    const char* text = archive_error_string(a);
    return text ? text : "unknown archive error";
}

Error CopyData(archive* in, archive* out) {
    const void* block;
    size_t size;
    la_int64_t offset;
    for (;;) {
        int rc = archive_read_data_block(in, &block, &size, &offset);
        if (rc == ARCHIVE_EOF) return {};
        if (rc < ARCHIVE_OK) return ArchiveText(in);
        if (archive_write_data_block(out, block, size, offset) < ARCHIVE_OK) return ArchiveText(out);
    }
}

}  // namespace

Error ExtractZip(const std::string& archivePath, const std::string& dest) {
    Reader in(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(in.get());
    if (archive_read_open_filename(in.get(), archivePath.c_str(), 65536) != ARCHIVE_OK) return ArchiveText(in.get());
    Writer out(archive_write_disk_new(), archive_write_free);
    // Second line of defence: never write through a link already unpacked.
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    const std::string prefix = dest + "/";
    for (;;) {
        archive_entry* entry = nullptr;
        int rc = archive_read_next_header(in.get(), &entry);
        if (rc == ARCHIVE_EOF) break;
        // Libarchive's warnings are negative too, so a mere warning also ends the unpacking.
        if (rc < ARCHIVE_OK) return ArchiveText(in.get());
        if (auto why = Refusal(entry); !why.empty()) return why;
        archive_entry_set_pathname(entry, (prefix + archive_entry_pathname(entry)).c_str());
        // The target needs the same prefix, or it would be looked up from the process's working
        // directory. A symlink's target stays as written, because it resolves from the link's own
        // folder.
        if (const char* hard = archive_entry_hardlink(entry))
            archive_entry_set_hardlink(entry, (prefix + hard).c_str());
        if (archive_write_header(out.get(), entry) < ARCHIVE_OK) return ArchiveText(out.get());
        if (archive_entry_size(entry) > 0)
            if (auto e = CopyData(in.get(), out.get())) return e;
        if (archive_write_finish_entry(out.get()) < ARCHIVE_OK) return ArchiveText(out.get());
    }
    // Closed here because the deleter would drop the result, and closing can still fail while
    // finishing work put off until the end.
    if (archive_write_close(out.get()) != ARCHIVE_OK) return ArchiveText(out.get());
    return {};
}

}  // namespace penvara::soft
