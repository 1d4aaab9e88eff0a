#pragma once
// How the file service's records cross the bridge; the page's shapes are in frontend's records.ts.
#include "bridge/convert.hpp"
#include "config/settings.hpp"
#include "filemanager/file_entry.hpp"

namespace penvara::bridge {

template <>
struct Convert<FileEntry> {
    static Json write(const FileEntry& e) {
        return {{"name", e.name}, {"path", e.path},       {"isDir", e.isDir},
                {"size", e.size}, {"modTime", e.modTime}, {"extension", e.extension}};
    }
    static std::string ts() { return "FileEntry"; }
};

template <>
struct Convert<config::PenvaraConfig> {
    static Json write(const config::PenvaraConfig& c) {
        return {{"lastWorkspace", c.LastWorkspace}, {"fontSize", c.FontSize},         {"showPreview", c.ShowPreview},
                {"showToc", c.ShowToc},             {"sidebarWidth", c.SidebarWidth}, {"docMode", c.DocMode}};
    }
    static std::string ts() { return "PenvaraConfig"; }
};

}  // namespace penvara::bridge
