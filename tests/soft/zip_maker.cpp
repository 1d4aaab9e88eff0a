/*
 * Writes the given entries to a zip file through libarchive, in list order, each as a header
 * followed, for a file, by its bytes.
 */
#include "soft/zip_maker.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

namespace penvara::testing {

void MakeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    if (archive_write_open_filename(a, path.c_str()) != ARCHIVE_OK) throw std::runtime_error("cannot write " + path);
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        switch (e.kind) {
            case ZipEntry::File:
                archive_entry_set_filetype(entry, AE_IFREG);
                // The size must be known before the header is written, and libarchive takes no
                // more data for the entry than it says.
                archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
                break;
            case ZipEntry::Symlink:
                archive_entry_set_filetype(entry, AE_IFLNK);
                archive_entry_set_symlink(entry, e.data.c_str());
                break;
        }
        archive_entry_set_perm(entry, e.mode);
        archive_write_header(a, entry);
        // A link's target already went out with the header, so it has no data of its own.
        if (e.kind == ZipEntry::File) archive_write_data(a, e.data.data(), e.data.size());
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
}

}  // namespace penvara::testing
