// Writes the page's binding modules (filemanager.ts, main.ts, python.ts, soft.ts) from the backend's method
// table, so the page's functions always match the bound methods, and images.ts from the backend's image
// types and image server address, so both sides know the same ones. A module is rewritten only when its
// text changes, so an unchanged table does not rebuild the page.
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "app/app.hpp"
#include "common/image_types.hpp"
#include "filemanager/image_address.hpp"

namespace {

using penvara::bridge::MethodInfo;

std::string FunctionText(const MethodInfo& m) {
    std::string method = m.fullName.substr(m.fullName.rfind('.') + 1);
    std::ostringstream params, names;
    for (size_t i = 0; i < m.paramNames.size(); ++i) {
        params << (i ? ", " : "") << m.paramNames[i] << ": " << m.paramTypes[i];
        names << (i ? ", " : "") << m.paramNames[i];
    }
    std::ostringstream out;
    out << "export function " << method << "(" << params.str() << "): Promise<" << m.resultType << "> {\n"
        << "  return call('" << m.fullName << "', [" << names.str() << "]) as Promise<" << m.resultType << ">;\n"
        << "}\n";
    return out.str();
}

// Record types (capitalised names) come from the hand-kept record shapes beside the transport.
std::set<std::string> RecordTypes(const MethodInfo& m) {
    std::set<std::string> names;
    static const std::regex kIdentifier("\\b[A-Z][A-Za-z0-9]*\\b");
    std::string all = m.resultType;
    for (const auto& t : m.paramTypes) all += " " + t;
    for (std::sregex_iterator it(all.begin(), all.end(), kIdentifier), end; it != end; ++it) names.insert(it->str());
    return names;
}

std::string ModuleText(const std::vector<const MethodInfo*>& methods) {
    std::set<std::string> records;
    std::string body;
    for (const MethodInfo* m : methods) {
        body += "\n" + FunctionText(*m);
        auto used = RecordTypes(*m);
        records.insert(used.begin(), used.end());
    }
    std::string head =
        "// Generated at build time from the backend's method table; do not edit.\n"
        "import { call } from '../bridge/transport';\n";
    if (!records.empty()) {
        head += "import type {";
        for (const auto& r : records) head += " " + r + (r == *records.rbegin() ? "" : ",");
        head += " } from '../bridge/records';\n";
    }
    return head + body;
}

std::string ImagesModuleText() {
    std::string text =
        "// Generated at build time from the backend's image types and image server; do not edit.\n\n"
        "/** The image server's address of a stored image, as document text writes it. */\n"
        "export const IMAGE_SERVER = '" +
        penvara::ImageServerAddress() +
        "';\n\n"
        "/** The media types of the extensions the page shows as images. */\n"
        "export const IMAGE_TYPES: Readonly<Record<string, string>> = {\n";
    for (const auto& type : penvara::kImageTypes)
        if (type.listed) text += "  '" + std::string(type.extension) + "': '" + std::string(type.mediaType) + "',\n";
    return text + "};\n";
}

void WriteIfChanged(const std::string& path, const std::string& text) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream old;
    old << in.rdbuf();
    if (in && old.str() == text) return;
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: penvara-bindgen OUTPUT_FOLDER\n";
        return 2;
    }
    penvara::Services services;
    penvara::bridge::Registry registry;
    penvara::BindServices(services, registry);

    // The page has a module for these packages only; it never calls System.
    std::map<std::string, std::vector<const MethodInfo*>> modules{
        {"filemanager", {}}, {"main", {}}, {"python", {}}, {"soft", {}}};
    for (const auto& m : registry.Methods()) {
        auto it = modules.find(m.fullName.substr(0, m.fullName.find('.')));
        if (it != modules.end()) it->second.push_back(&m);
    }
    for (const auto& [package, methods] : modules)
        WriteIfChanged(std::string(argv[1]) + "/" + package + ".ts", ModuleText(methods));
    WriteIfChanged(std::string(argv[1]) + "/images.ts", ImagesModuleText());
    return 0;
}
