/*
 * Specialises Convert for the records the file service exchanges with the page. Types that go out
 * have Write, which builds a JSON object; types that come in have Read, which checks the shape and
 * fills the record in place. Read stops at the first field that does not fit and returns false,
 * and fields before it may already be set, so the record is usable only after true.
 */
#pragma once
// How the file service's records cross the bridge; the page's shapes are in frontend's records.ts.
#include "bridge/convert.hpp"
#include "config/settings.hpp"
#include "filemanager/file_entry.hpp"
#include "filemanager/text_search.hpp"
#include "host/shell.hpp"

namespace penvara::bridge {

template <>
struct Convert<FileEntry> {
    static Json Write(const FileEntry& e) {
        // Each inner brace is a pair that starts with a string, which makes the JSON library build
        // an object instead of an array.
        return {{"name", e.name}, {"path", e.path},       {"isDir", e.isDir},
                {"size", e.size}, {"modTime", e.modTime}, {"extension", e.extension}};
    }
    static std::string Ts() { return "FileEntry"; }
};

template <>
struct Convert<config::PenvaraConfig> {
    // A setting reaches the page only through this list, so a new one has to be added here too.
    static Json Write(const config::PenvaraConfig& c) {
        return {{"lastWorkspace", c.lastWorkspace}, {"fontSize", c.fontSize},
                {"showPreview", c.showPreview},     {"showToc", c.showToc},
                {"sidebarWidth", c.sidebarWidth},   {"docMode", c.docMode}};
    }
    static std::string Ts() { return "PenvaraConfig"; }
};

// Every field may be left out and keeps its default; a field that is there must have its type.
template <>
struct Convert<TextSearchOptions> {
    static bool Read(const Json& j, TextSearchOptions& out) {
        if (!j.is_object()) return false;
        // The contains test must come first: indexing a const Json by a missing key is undefined.
        // With {"limit": 5} only limit is read and the other four slots stay untouched.
        auto field = [&](const char* name, auto& slot) { return !j.contains(name) || ReadStrict(j[name], slot); };
        return field("caseSensitive", out.caseSensitive) && field("wholeWord", out.wholeWord) &&
               field("regex", out.regex) && field("limit", out.limit) && field("searchId", out.searchId);
    }
    static std::string Ts() { return "TextSearchOptions"; }
    static std::string Expected() { return "a record of search options"; }
};

template <>
struct Convert<shell::FileFilter> {
    static bool Read(Json& j, shell::FileFilter& out) {
        // Both keys are required here, so {"name": "Images"} alone is refused. Testing contains
        // first also keeps the non-const index from inserting a null under a missing key.
        return j.is_object() && j.contains("name") && Convert<std::string>::Read(j["name"], out.name) &&
               j.contains("patterns") && Convert<std::vector<std::string>>::Read(j["patterns"], out.patterns);
    }
    static std::string Ts() { return "FileFilter"; }
    static std::string Expected() { return "a file type with its name and patterns"; }
};

// Every field may be left out and stays empty; a field that is there must have its type.
template <>
struct Convert<shell::FileDialogPreset> {
    static bool Read(Json& j, shell::FileDialogPreset& out) {
        if (!j.is_object()) return false;
        auto field = [&](const char* name, auto& slot) {
            // decltype(slot) is a reference type, so decay_t strips it to pick the Convert of the
            // plain type, such as std::string.
            return !j.contains(name) || Convert<std::decay_t<decltype(slot)>>::Read(j[name], slot);
        };
        return field("folder", out.folder) && field("name", out.name) && field("filters", out.filters);
    }
    static std::string Ts() { return "FileDialogPreset"; }
    static std::string Expected() { return "a record of the dialog's starting folder, name and file types"; }
};

template <>
struct Convert<TextSearchSummary> {
    // The three skipped values travel as a nested object under one key, beside the flat fields.
    static Json Write(const TextSearchSummary& s) {
        return {
            {"hits", s.hits},
            {"files", s.files},
            {"searched", s.searched},
            {"skipped",
             {{"unreadable", s.skipped.unreadable}, {"notText", s.skipped.notText}, {"tooLarge", s.skipped.tooLarge}}},
            {"limitReached", s.limitReached},
            {"cancelled", s.cancelled}};
    }
    static std::string Ts() { return "TextSearchSummary"; }
};

}  // namespace penvara::bridge
